// Random photo blobs without libFuzzer: noise, image marks followed by noise,
// and real pictures of every kind with bytes changed, cut or repeated.
//   imagekind_blobloop [SECONDS] [SEED]      run, print how many blobs were tried
//   imagekind_blobloop --seeds DIR           write the pictures as a starting corpus
#include "core/students/imagekind.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

std::vector<std::pair<QString, QByteArray>> pictures()
{
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 30, y * 40, 200, 255 - x * 10));
    std::vector<std::pair<QString, QByteArray>> out;
    for (const char* f : {"bmp", "jpeg", "png", "ico", "tiff"})
        out.emplace_back(QString::fromLatin1(f), encode(image, f));
    out.emplace_back(QStringLiteral("gif"), QByteArray("GIF89a", 6) +
                                                QByteArray::fromHex("020001008000"
                                                                    "00ff00000000ff2c000000000200010000020244"
                                                                    "0a003b") +
                                                QByteArray(16, '\0'));
    out.emplace_back(QStringLiteral("wmf"), QByteArray::fromHex("d7cdc69a") + QByteArray(60, '\0'));
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    out.emplace_back(QStringLiteral("emf"), emf);
    return out;
}

const char* const kMarks[] = {"II\x2a", "MM\x00\x2a",      "BM", "\xff\xd8", "\x89PNG\r\n\x1a\n", "\xd7\xcd\xc6\x9a",
                              "GIF89a", "\x00\x00\x01\x00"};
const int kMarkLengths[] = {4, 4, 2, 2, 8, 4, 6, 4};

QByteArray noise(QRandomGenerator& rng, int size)
{
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

QByteArray mutate(QRandomGenerator& rng, QByteArray b)
{
    const int edits = 1 + int(rng.bounded(8));
    for (int i = 0; i < edits && !b.isEmpty(); ++i) {
        const int at = int(rng.bounded(b.size()));
        switch (rng.bounded(5)) {
        case 0:
            b[at] = char(rng.bounded(256));
            break;
        case 1:
            b[at] = char(b[at] ^ (1 << rng.bounded(8)));
            break;
        case 2:
            b.truncate(at);
            break;
        case 3:
            b.insert(at, b.mid(int(rng.bounded(b.size())), int(rng.bounded(64))));
            break;
        default:
            b[at] = char(rng.bounded(2) ? 0xFF : 0x00);
            break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const auto samples = pictures();
    if (args.size() == 2 && args.first() == QLatin1String("--seeds")) {
        QDir().mkpath(args.at(1));
        for (const auto& s : samples) {
            QFile f(QDir(args.at(1)).filePath(QStringLiteral("seed.") + s.first));
            if (!f.open(QIODevice::WriteOnly) || f.write(s.second) != s.second.size())
                return 1;
        }
        return 0;
    }
    const double seconds = args.size() > 0 ? args.at(0).toDouble() : 30.0;
    const quint32 seed = args.size() > 1 ? args.at(1).toUInt() : QRandomGenerator::system()->generate();
    QRandomGenerator rng(seed);
    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0;
    qint64 bytes = 0;
    while (timer.elapsed() < qint64(seconds * 1000)) {
        QByteArray blob;
        switch (rng.bounded(4)) {
        case 0:
            blob = noise(rng, int(rng.bounded(300)));
            break;
        case 1: {
            const int m = int(rng.bounded(int(std::size(kMarks))));
            blob = QByteArray(kMarks[m], kMarkLengths[m]) + noise(rng, int(rng.bounded(2000)));
            break;
        }
        default:
            blob = mutate(rng, samples[rng.bounded(quint32(samples.size()))].second);
            break;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(blob.constData()), size_t(blob.size()));
        ++runs;
        bytes += blob.size();
    }
    std::printf("seed %u: %lld blobs (%lld bytes) in %.1f s, no crash\n", seed, static_cast<long long>(runs),
                static_cast<long long>(bytes), timer.elapsed() / 1000.0);
    return 0;
}
