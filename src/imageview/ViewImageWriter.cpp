/*
 * Encodes a displayed QImage as JPEG or TIFF with FreeImage and writes it to a file. The picture
 * is brought to RGB32, wrapped as a 32-bit FreeImage bitmap and reduced to 24 bits. It is then
 * encoded into a FreeImage memory stream, and the bytes are written through QSaveFile. Encoder
 * messages reach the caller through a process-wide FreeImage callback that fills a per-thread
 * string, which the failure path reads right after the encoder returns.
 */
#include "imageview/ViewImageWriter.h"

#include "imageview/SaveFormats.h"

#include <FreeImage.h>
#include <QSaveFile>
#include <memory>

namespace orrinel {
namespace {

// FreeImage reports why an encoder failed through a global callback; the last message of this
// thread is picked up right after the failing call.
thread_local QString lastFreeImageMessage;

void freeImageMessage(FREE_IMAGE_FORMAT, const char* message) {
    lastFreeImageMessage = QString::fromUtf8(message ? message : "");
}

void installMessageHandler() {
    // The lambda runs once per process, on the first call, so the callback is in place before any
    // encoder can report.
    static const bool installed = [] {
        FreeImage_SetOutputMessage(freeImageMessage);
        return true;
    }();
    (void)installed;
}

struct BitmapDeleter {
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;
using Memory = std::unique_ptr<FIMEMORY, MemoryDeleter>;

bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

} // namespace

bool writeViewImage(const QImage& picture, const QString& path, int code, QString* error) {
    installMessageHandler();
    // Cleared so that a failure reports only a message from this call, never one left over from an
    // earlier save.
    lastFreeImageMessage.clear();
    if (picture.isNull()) return fail(error, QStringLiteral("no picture is shown"));
    const QImage rgb32 = picture.format() == QImage::Format_RGB32 ? picture
                                                                   : picture.convertToFormat(QImage::Format_RGB32);
    // QImage's RGB32 pixels are the 0xffRRGGBB words FreeImage's masks describe on this machine.
    const Bitmap bits32(FreeImage_ConvertFromRawBits(const_cast<BYTE*>(rgb32.constBits()), rgb32.width(),
                                                     rgb32.height(), static_cast<int>(rgb32.bytesPerLine()), 32,
                                                     FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE));
    if (!bits32) return fail(error, QStringLiteral("out of memory for the picture"));
    // Drops the alpha byte, so both encoders get a plain 24-bit RGB bitmap.
    const Bitmap bits24(FreeImage_ConvertTo24Bits(bits32.get()));
    if (!bits24) return fail(error, QStringLiteral("out of memory for the picture"));

    const FREE_IMAGE_FORMAT format = code == SaveTiff ? FIF_TIFF : FIF_JPEG;
    // The TIFF writer runs with its default flags, and the JPEG flag comes from the format table:
    // code 1, for example, gives 256.
    const int flags = code == SaveTiff ? 0 : saveFormatInfo(code).jpegQuality;
    const Memory memory(FreeImage_OpenMemory());
    if (!memory) return fail(error, QStringLiteral("out of memory for the file"));
    if (!FreeImage_SaveToMemory(format, bits24.get(), memory.get(), flags))
        return fail(error, lastFreeImageMessage.isEmpty() ? QStringLiteral("the encoder failed") : lastFreeImageMessage);
    BYTE* data = nullptr;
    DWORD size = 0;
    // data points into the memory stream and is valid only while memory is open, which lasts past
    // the write below.
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || !data || size == 0)
        return fail(error, QStringLiteral("the encoder wrote nothing"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(error, file.errorString());
    if (file.write(reinterpret_cast<const char*>(data), size) != static_cast<qint64>(size)) {
        const QString why = file.errorString();
        // Discards the temporary file, so an existing file at path stays as it was.
        file.cancelWriting();
        return fail(error, why);
    }
    if (!file.commit()) return fail(error, file.errorString());
    return true;
}

} // namespace orrinel
