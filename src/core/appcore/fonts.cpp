/*
 * Registers font files shipped beside the program. It then maps named Persian and interface
 * families that are missing from the font database to free substitutes.
 */
#include "core/appcore/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace appcore {

void installFontSubstitutes()
{
    // Fallback fonts shipped in the program's folder (the Windows build) need no system install.
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& f : shipped.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
        QFontDatabase::addApplicationFont(shipped.filePath(f));
    // The family list is read after the shipped fonts are registered, so a shipped copy of a named
    // family counts as installed and gets no substitute.
    const QStringList installed = QFontDatabase::families();
    const struct {
        const char* family;
        const char* substitute;
    } table[] = {
        {"B Nazanin", "Nazli"},          {"B Mitra", "Nazli"},           {"B Titr", "Titr"},
        {"B Yekan", "Noto Sans Arabic"}, {"Tahoma", "Noto Sans Arabic"},
    };
    for (const auto& e : table) {
        const QString family = QString::fromLatin1(e.family);
        // Noto Sans Arabic is the fallback behind each listed substitute.
        if (!installed.contains(family, Qt::CaseInsensitive))
            QFont::insertSubstitutions(family, {QString::fromLatin1(e.substitute), QStringLiteral("Noto Sans Arabic")});
    }
}

}  // namespace appcore
