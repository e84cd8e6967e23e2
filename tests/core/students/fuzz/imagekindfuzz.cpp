// One input: recognise the kind, read its header size and structure, then
// decode it as a photo blob.
#include "core/students/imagekind.h"

#include <QCoreApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "imagekind_fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);  // image plug-ins are looked up through it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApplication();
    const QByteArray blob(reinterpret_cast<const char*>(data), qsizetype(size));
    const students::ImageKind kind = students::findimageformat(data, qint64(size));
    if (kind != students::findimageformat(blob))
        abort();
    // The header and structure walks, on every input as each kind.
    for (const ImageKind as : {ImageKind::Jpeg, ImageKind::Png, ImageKind::Gif, ImageKind::Bitmap}) {
        const QSize declared = declaredImageSize(as, blob);
        if (declared.isValid() && (declared.width() <= 0 || declared.height() <= 0))
            abort();
        (void)imageDamage(as, blob);
    }
    QImage picture;
    const QString message = students::loadimagefromblob(blob, &picture).text();
    // The decoder must agree with the recognition and never return a picture with a complaint.
    if (size > 0 && (kind == students::ImageKind::None) != (message == QLatin1String(students::kInvalidImage)))
        abort();
    if (!picture.isNull() && !message.isEmpty())
        abort();
    if (size == 0 && (!message.isEmpty() || !picture.isNull()))
        abort();
    return 0;
}
