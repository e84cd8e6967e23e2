#include "core/students/imagekind.h"
#include "core/students/testimages.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QByteArray bytes(const char* s, int n) { return QByteArray(s, n); }

// `head` at the start, zeros up to `size`, then `tail` at `tailAt`.
QByteArray blob(const QByteArray& head, int size = 44, int tailAt = -1, const QByteArray& tail = QByteArray())
{
    QByteArray b = head + QByteArray(qMax(0, size - int(head.size())), '\0');
    if (tailAt >= 0)
        b.replace(tailAt, tail.size(), tail);
    return b;
}

struct KindCase {
    const char* what;
    QByteArray data;
    students::ImageKind kind;
};

const std::vector<KindCase>& kindCases()
{
    static const std::vector<KindCase> cases = {
        {"TIFF, Intel order", blob(bytes("II\x2a\x00", 4)), students::ImageKind::Tiff},
        {"II with another value", blob(bytes("II\x2b\x00", 4)), students::ImageKind::None},
        {"II with 42 in Motorola order", blob(bytes("II\x00\x2a", 4)), students::ImageKind::None},
        {"bitmap", blob("BM"), students::ImageKind::Bitmap},
        {"bitmap wins over the icon mark", blob(bytes("BM\x01\x00", 4)), students::ImageKind::Bitmap},
        {"TIFF, Motorola order", blob(bytes("MM\x00\x2a", 4)), students::ImageKind::Tiff},
        {"MM with 42 in Intel order", blob(bytes("MM\x2a\x00", 4)), students::ImageKind::None},
        {"MM with the icon mark", blob(bytes("MM\x01\x00", 4)), students::ImageKind::None},
        {"JPEG", blob(bytes("\xff\xd8\xff\xe0", 4)), students::ImageKind::Jpeg},
        {"JPEG, second byte wrong", blob(bytes("\xff\xd9", 2)), students::ImageKind::None},
        {"PNG", blob(bytes("\x89PNG\r\n\x1a\n", 8)), students::ImageKind::Png},
        {"PNG, last marker byte wrong", blob(bytes("\x89PNG\r\n\x1a\x0b", 8)), students::ImageKind::None},
        {"placeable WMF", blob(bytes("\xd7\xcd\xc6\x9a", 4)), students::ImageKind::Metafile},
        {"EMF", blob(bytes("\x01\x00\x00\x00", 4), 44, 40, " EMF"), students::ImageKind::Metafile},
        {"EMF mark after another record type", blob(bytes("\x02\x00\x00\x00", 4), 44, 40, " EMF"),
         students::ImageKind::None},
        {"record type 1 without the EMF mark", blob(bytes("\x01\x00\x00\x00", 4), 44, 40, "EMF "),
         students::ImageKind::None},
        {"GIF", blob("GIF89a"), students::ImageKind::Gif},
        {"GIF, lower case", blob("gif89a"), students::ImageKind::None},
        {"icon", blob(bytes("\x00\x00\x01\x00", 4)), students::ImageKind::Icon},
        {"cursor", blob(bytes("\x00\x00\x02\x00", 4)), students::ImageKind::None},
        {"zeros", blob(""), students::ImageKind::None},
        {"text", blob("<html><body>not a picture</body></html>....."), students::ImageKind::None},
    };
    return cases;
}

TEST(ImageKind, FirstBytesDecideTheKind)
{
    for (const KindCase& c : kindCases())
        EXPECT_EQ(students::findimageformat(c.data), c.kind) << c.what;
}

TEST(ImageKind, BuffersUnder44BytesAreNeverRecognised)
{
    for (const KindCase& c : kindCases()) {
        if (c.kind == students::ImageKind::None)
            continue;
        EXPECT_EQ(students::findimageformat(c.data.constData(), 43), students::ImageKind::None) << c.what;
        EXPECT_EQ(students::findimageformat(c.data.left(44) + "tail"), c.kind) << c.what << " with bytes after";
    }
    EXPECT_EQ(students::findimageformat(nullptr, 100), students::ImageKind::None);
    EXPECT_EQ(students::findimageformat(QByteArray()), students::ImageKind::None);
}

TEST(ImageKind, WordsOfTheCommandLine)
{
    const std::pair<students::ImageKind, const char*> words[] = {
        {students::ImageKind::Tiff, "tiff"},         {students::ImageKind::Bitmap, "bmp"},
        {students::ImageKind::Jpeg, "jpeg"},         {students::ImageKind::Png, "png"},
        {students::ImageKind::Metafile, "metafile"}, {students::ImageKind::Gif, "gif"},
        {students::ImageKind::Icon, "icon"},         {students::ImageKind::None, "none"},
    };
    for (const auto& w : words)
        EXPECT_EQ(students::imageKindWord(w.first), QString::fromLatin1(w.second));
}

TEST(LoadImageFromBlob, ShowsEveryKindQtCanDecode)
{
    for (const char* format : {"bmp", "jpeg", "png", "gif", "ico", "tiff"}) {
        if (!canMakeSample(format))
            continue;
        const QByteArray data = sampleImage(format);
        ASSERT_FALSE(data.isEmpty()) << format;
        QImage picture;
        EXPECT_EQ(students::loadimagefromblob(data, &picture).text(), QString()) << format;
        EXPECT_EQ(picture.size(), QSize(2, 1)) << format;
        if (qstrcmp(format, "jpeg") != 0) {
            EXPECT_EQ(picture.pixelColor(0, 0), kTopLeft) << format;
        }
    }
}

TEST(LoadImageFromBlob, EmptyUnknownShortAndBrokenBlobs)
{
    const QString invalid = QStringLiteral("Invalid image");
    const struct {
        const char* what;
        QByteArray data;
        QString message;  // "*…" means "contains"
    } cases[] = {
        {"empty clears the picture", QByteArray(), QString()},
        {"unrecognised", blob("not a picture at all"), invalid},
        {"PNG cut to 43 bytes", sampleImage("png").left(43), invalid},
        {"metafile", sampleMetafile(), QStringLiteral("*شناخته شد")},
        {"JPEG mark over noise", blob(bytes("\xff\xd8\x00\x01", 4), 200), QStringLiteral("*خراب")},
        {"PNG cut short", sampleImage("png").left(50), QStringLiteral("*خراب")},
        {"JPEG without its end", sampleImage("jpeg").chopped(2), QStringLiteral("*خراب")},
        // A text chunk declaring 1.7 GB (from fuzzing: the decoder took ~2 GB).
        {"PNG chunk longer than the blob",
         sampleImage("png").left(sampleImage("png").size() - 12) + QByteArray::fromHex("65810025") + "tEXt" +
             QByteArray(40, 'x'),
         QStringLiteral("*خراب")},
    };
    for (const auto& c : cases) {
        QImage picture(5, 5, QImage::Format_RGB32);  // something to clear
        const QString message = students::loadimagefromblob(c.data, &picture).text();
        if (c.message.startsWith(QLatin1Char('*')))
            EXPECT_TRUE(message.contains(c.message.mid(1))) << c.what << ": " << message.toStdString();
        else
            EXPECT_EQ(message, c.message) << c.what;
        EXPECT_TRUE(picture.isNull()) << c.what;
    }
}

}  // namespace
