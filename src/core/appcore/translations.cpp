#include "core/appcore/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace appcore {

namespace {

// Texts of Qt's own dialogs that the Persian catalogue shipped with Qt 6.4
// lacks; without them the file and print dialogs show English words.
const struct {
    const char* source;
    const char* persian;
} kMissingTexts[] = {
    {"Folder", "پوشه"},
    {"Drive", "درایو"},
    {"Pages", "صفحه‌ها"},
    {"Double Sided Printing", "چاپ دو رو"},
    {"Off", "یک رو"},
    {"Long side binding", "دو رو، صحافی از لبه بلند"},
    {"Short side binding", "دو رو، صحافی از لبه کوتاه"},
    // printer properties
    {"Advanced", "پیشرفته"},
    {"Conflicts", "ناسازگاری"},
    {"There are conflicts in some options. Please fix them.",
     "برخی گزینه‌ها با هم ناسازگارند؛ آن‌ها را درست کنید."},
};

class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
        for (const auto& t : kMissingTexts)
            if (qstrcmp(source, t.source) == 0)
                return QString::fromUtf8(t.persian);
        return {};
    }
};

}  // namespace

QString installQtTranslations()
{
    // Installed first, so Qt's own catalogue is asked before it.
    QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    const QStringList folders{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QStringLiteral("qtbase_fa"), folder)) {
            QCoreApplication::installTranslator(translator);
            return translator->filePath();
        }
        delete translator;
    }
    return {};
}

}  // namespace appcore
