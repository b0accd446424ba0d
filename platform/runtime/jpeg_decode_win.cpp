// JPEG pictures decoded by Windows' own Imaging Component (WIC; jpeg.h).
// WIC reads a picture cut short as far as it goes rather than refusing
// it, and it counts no scans: the limits on the header's sizes hold, the
// bound on progressive scans does not.
#include <windows.h>
#include <wincodec.h>

#include "platform/runtime/jpeg.h"

namespace kest::runtime {

namespace {

template <typename T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p != nullptr) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// COM for this thread while the decoder runs (any model this thread
// already has is kept).
struct ComScope {
  HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) ::CoUninitialize();
  }
};

// The first frame of JPEG bytes, with what it needs kept alive: opened
// false when WIC cannot read them as a JPEG.
struct Frame {
  ComScope com;
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  bool opened = false;

  explicit Frame(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.out()))))
      return;
    if (FAILED(factory->CreateStream(stream.out()))) return;
    if (FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                            static_cast<DWORD>(bytes.size()))))
      return;
    // A JPEG decoder alone: other formats WIC reads are not JPEGs.
    if (FAILED(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.out()))) return;
    if (FAILED(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand))) return;
    if (FAILED(decoder->GetFrame(0, frame.out()))) return;
    opened = SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 && height > 0;
  }
};

}  // namespace

bool JpegSize(std::string_view bytes, unsigned& width, unsigned& height) {
  const Frame f(bytes);
  if (!f.opened) return false;
  width = f.width;
  height = f.height;
  return true;
}

std::optional<RgbPicture> DecodeJpeg(std::string_view bytes, const JpegLimits& limits) {
  const Frame f(bytes);
  if (!f.opened || !WithinLimits(f.width, f.height, limits)) return std::nullopt;
  // Grey or colour pictures alone, as three bytes a pixel.
  WICPixelFormatGUID format{};
  if (FAILED(f.frame->GetPixelFormat(&format))) return std::nullopt;
  if (format != GUID_WICPixelFormat8bppGray && format != GUID_WICPixelFormat24bppBGR &&
      format != GUID_WICPixelFormat24bppRGB)
    return std::nullopt;
  Com<IWICFormatConverter> converter;
  if (FAILED(f.factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(f.frame.p, GUID_WICPixelFormat24bppRGB, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return std::nullopt;
  RgbPicture picture;
  picture.width = f.width;
  picture.height = f.height;
  picture.pixels.resize(static_cast<std::size_t>(f.width) * f.height * 3);
  if (FAILED(converter->CopyPixels(nullptr, f.width * 3, static_cast<UINT>(picture.pixels.size()),
                                   picture.pixels.data())))
    return std::nullopt;
  return picture;
}

}  // namespace kest::runtime
