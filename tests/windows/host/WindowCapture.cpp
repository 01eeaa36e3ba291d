// The VST3 window opened once as a Windows host opens it (IPlugView attached
// to a window of the host's own), captured from the screen into a PNG file,
// and checked for the parts every paint must show.

#include "Commands.h"
#include "PrintedChecks.h"

#include "support/HostPlatform.h"
#include "support/Vst3Host.h"

#include <pluginterfaces/gui/iplugview.h>

#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>

using namespace Steinberg;

namespace winhost
{

namespace
{
    constexpr int expectedSize = 250;
    constexpr DWORD settleMilliseconds = 1500; // long enough for the first paint and a few 333 ms timer ticks

    /** Top-down 32-bit BGRA pixels. */
    struct Capture
    {
        int width = 0, height = 0;
        std::vector<std::uint8_t> bgra;

        // The row stride is width * 4 bytes and each pixel is stored B, G, R, unused, so bytes
        // 0x30, 0x40, 0x50 give 0x504030; x and y must lie inside the capture, since there is no
        // bounds check.
        std::uint32_t rgbAt (int x, int y) const
        {
            const auto* p = &bgra[((std::size_t) y * (std::size_t) width + (std::size_t) x) * 4];
            return ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[1] << 8) | p[0];
        }
    };

    // Copies the client area from the window's DC into a compatible bitmap with BitBlt, then reads
    // it back as 32-bit pixels; an empty client area gives an empty capture with zero size.
    Capture captureWindow (HWND window)
    {
        RECT area {};
        GetClientRect (window, &area);

        Capture capture;
        capture.width = area.right - area.left;
        capture.height = area.bottom - area.top;

        if (capture.width <= 0 || capture.height <= 0)
            return {};

        HDC windowDC = GetDC (window);
        HDC memoryDC = CreateCompatibleDC (windowDC);
        HBITMAP bitmap = CreateCompatibleBitmap (windowDC, capture.width, capture.height);
        auto* previous = SelectObject (memoryDC, bitmap);
        BitBlt (memoryDC, 0, 0, capture.width, capture.height, windowDC, 0, 0, SRCCOPY);
        // The bitmap is deselected before GetDIBits, since GetDIBits needs a bitmap that is not
        // selected into a DC.
        SelectObject (memoryDC, previous);

        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = capture.width;
        // A negative height asks for top-down rows, so row 0 of bgra is the top of the window, as
        // rgbAt and the PNG rows expect.
        info.bmiHeader.biHeight = -capture.height; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;

        capture.bgra.resize ((std::size_t) capture.width * (std::size_t) capture.height * 4);
        GetDIBits (memoryDC, bitmap, 0, (UINT) capture.height, capture.bgra.data(), &info, DIB_RGB_COLORS);

        DeleteObject (bitmap);
        DeleteDC (memoryDC);
        ReleaseDC (window, windowDC);
        return capture;
    }

    void appendBigEndian (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((std::uint8_t) (value >> shift));
    }

    // A PNG chunk is the length, the four type letters, the data, then a CRC-32 over the type and
    // data only; typeStart marks where the CRC begins, so the length is left out of it.
    void appendChunk (std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data)
    {
        appendBigEndian (out, (std::uint32_t) data.size());
        const auto typeStart = out.size();
        out.insert (out.end(), type, type + 4);
        out.insert (out.end(), data.begin(), data.end());
        const auto crc = crc32 (0, out.data() + typeStart, (uInt) (out.size() - typeStart));
        appendBigEndian (out, (std::uint32_t) crc);
    }

    /** An RGB PNG (8 bits per channel, no filtering, zlib-compressed). */
    bool writePng (const Capture& capture, const std::string& path)
    {
        constexpr std::uint8_t signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        constexpr std::uint8_t bitDepth = 8, colourTypeRgb = 2, noFilter = 0;

        std::vector<std::uint8_t> header;
        appendBigEndian (header, (std::uint32_t) capture.width);
        appendBigEndian (header, (std::uint32_t) capture.height);
        // Compression method, filter method and interlace are all zero.
        header.insert (header.end(), { bitDepth, colourTypeRgb, 0, 0, 0 });

        std::vector<std::uint8_t> rows;

        for (int y = 0; y < capture.height; ++y)
        {
            // Each scanline starts with its filter-type byte, so a 250-pixel row takes 1 + 3 * 250
            // = 751 bytes.
            rows.push_back (noFilter);

            for (int x = 0; x < capture.width; ++x)
            {
                const auto rgb = capture.rgbAt (x, y);
                rows.insert (rows.end(), { (std::uint8_t) (rgb >> 16), (std::uint8_t) (rgb >> 8), (std::uint8_t) rgb });
            }
        }

        // compressBound gives the worst-case output size; compress2 then overwrites packedSize
        // with the real size, which the resize below keeps.
        auto packedSize = compressBound ((uLong) rows.size());
        std::vector<std::uint8_t> packed (packedSize);

        if (compress2 (packed.data(), &packedSize, rows.data(), (uLong) rows.size(), Z_BEST_COMPRESSION) != Z_OK)
            return false;

        packed.resize (packedSize);

        std::vector<std::uint8_t> file (std::begin (signature), std::end (signature));
        appendChunk (file, "IHDR", header);
        appendChunk (file, "IDAT", packed);
        appendChunk (file, "IEND", {});

        auto* out = _wfopen (murlane::test::widen (path).c_str(), L"wb");

        if (out == nullptr)
            return false;

        const bool written = std::fwrite (file.data(), 1, file.size(), out) == file.size();
        // The file is closed even when the write came up short, and both steps must succeed.
        return std::fclose (out) == 0 && written;
    }

    void pumpMessagesFor (DWORD milliseconds)
    {
        const auto end = GetTickCount() + milliseconds;

        // The signed difference keeps the loop right when GetTickCount wraps around between the
        // two readings.
        while ((LONG) (end - GetTickCount()) > 0)
        {
            MSG message;

            // Drains every pending message of this thread, so the view's paint and timer messages
            // are handled; the Sleep keeps the wait from spinning.
            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            Sleep (10);
        }
    }

    void checkPixels (PrintedChecks& checks, const Capture& capture)
    {
        constexpr std::uint32_t background = 0x303030, titleBand = 0x000000;

        // Fixed points: (2, 2) lies in the title band, (2, 200) in the plain background below it.
        checks.expectEqual (capture.rgbAt (2, 2), titleBand, "the title band is black");
        checks.expectEqual (capture.rgbAt (2, 200), background, "the background is 0x303030");

        // Text painted: the title in the band, the version line at the bottom right.
        int titlePixels = 0, versionPixels = 0;

        // The title band is taken as rows 5 to 29 and the version line as the bottom 20 rows of
        // the right half; at 250 by 250 that is rows 230 to 249, columns 125 to 249.
        for (int y = 5; y < 30; ++y)
            for (int x = 0; x < capture.width; ++x)
                titlePixels += capture.rgbAt (x, y) != titleBand;

        for (int y = capture.height - 20; y < capture.height; ++y)
            for (int x = capture.width / 2; x < capture.width; ++x)
                versionPixels += capture.rgbAt (x, y) != background;

        checks.expect (titlePixels > 100, "the title is drawn", std::to_string (titlePixels) + " light pixels");
        checks.expect (versionPixels > 20, "the version line is drawn", std::to_string (versionPixels) + " pixels");
    }
} // namespace

int runWindowCapture (const std::string& vst3Path, const std::string& pngPath)
{
    PrintedChecks checks;
    murlane::test::Vst3Host instance (vst3Path);

    if (! checks.expect (instance.isOpen(), "the VST3 file loads and an instance is created", instance.getError()))
        return checks.finish();

    auto* view = instance.getController().createView (Vst::ViewType::kEditor);

    if (! checks.expect (view != nullptr, "the controller creates its editor view"))
        return checks.finish();

    checks.expect (view->isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "the view supports HWND");

    ViewRect size {};
    view->getSize (&size);
    checks.expectEqual (size.getWidth(), expectedSize, "view width");
    checks.expectEqual (size.getHeight(), expectedSize, "view height");

    // The host's window: a plain top-level window whose client area holds the view.
    RECT frame { 0, 0, size.getWidth(), size.getHeight() };
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    // AdjustWindowRect enlarges the frame by the caption and borders, so the client area, not the
    // whole window, comes out at the view's size.
    AdjustWindowRect (&frame, style, FALSE);
    HWND parent = CreateWindowExW (0, L"STATIC", L"Tavrik Murlane", style | WS_VISIBLE, 0, 0, frame.right - frame.left,
                                   frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);

    if (! checks.expect (parent != nullptr, "the host window opens"))
        return checks.finish();

    // A failed attach is recorded but does not stop the run; the capture below then shows what the
    // window holds.
    checks.expect (view->attached (parent, kPlatformTypeHWND) == kResultOk, "the view attaches to the host window");
    pumpMessagesFor (settleMilliseconds);

    const auto capture = captureWindow (parent);
    checks.expectEqual (capture.width, expectedSize, "captured width");
    checks.expectEqual (capture.height, expectedSize, "captured height");

    // The pixel checks use fixed coordinates that assume the expected size, so they and the PNG
    // are skipped when the capture differs.
    if (capture.width == expectedSize && capture.height == expectedSize)
    {
        checkPixels (checks, capture);
        checks.expect (writePng (capture, pngPath), "written to " + pngPath);
    }

    // removed comes before release and before DestroyWindow, so the view lets go of its parent
    // while that window still exists.
    view->removed();
    view->release();
    DestroyWindow (parent);
    return checks.finish();
}

} // namespace winhost
