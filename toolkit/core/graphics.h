// SPDX-License-Identifier: MIT
#pragma once
// Bitmaps with direct row access, a canvas that copies one bitmap onto another, and a picture
// that holds a bitmap. Plain memory, no window system: the Qt layer only views these pixels.

#include "toolkit/core/sysutils.h"

#include <cstdint>
#include <memory>
#include <vector>

class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

// pf24bit: blue, green, red per pixel. pfDevice: the display's own format here, 32 bits per
// pixel as blue, green, red, 0xFF.
enum TPixelFormat { pfDevice, pf24bit };

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& Owner) : FOwner(Owner) {}
    // Copies Graphic one to one with its top-left pixel at (X, Y), clipped to this bitmap.
    void Draw(int X, int Y, const TBitmap* Graphic);

private:
    TBitmap& FOwner;
};

class TBitmap : public TObject {
public:
    TBitmap() : FCanvas(*this) {}

    TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value);
    int Width() const noexcept { return FWidth; }
    int Height() const noexcept { return FHeight; }
    // A new size keeps the overlapping pixels; pixels that the size adds are white.
    void SetWidth(int Value) { Resize(Value, FHeight); }
    void SetHeight(int Value) { Resize(FWidth, Value); }

    int BytesPerPixel() const noexcept { return FPixelFormat == pf24bit ? 3 : 4; }
    // Rows are padded to whole 32-bit words.
    int BytesPerLine() const noexcept { return (FWidth * BytesPerPixel() + 3) / 4 * 4; }
    std::uint8_t* ScanLine(int Row);
    const std::uint8_t* ScanLine(int Row) const;

    TCanvas* Canvas() noexcept { return &FCanvas; }

    // Fired after the pixels have been changed through the canvas.
    TNotifyEvent OnChange;
    void Changed()
    {
        if (OnChange) OnChange(this);
    }

private:
    void Resize(int NewWidth, int NewHeight);

    TPixelFormat FPixelFormat = pfDevice;
    int FWidth = 0;
    int FHeight = 0;
    std::vector<std::uint8_t> FPixels;
    TCanvas FCanvas;
};

class TPicture : public TObject {
public:
    // Made, empty, on first use; its changes are reported through OnChange.
    TBitmap* Bitmap();
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap> FBitmap;
};
