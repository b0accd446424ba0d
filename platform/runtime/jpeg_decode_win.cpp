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

// The first frame of JPEG bytes, and its size; false when WIC cannot read
// them as a JPEG.
bool OpenFrame(std::string_view bytes, Com<IWICImagingFactory>& factory, Com<IWICStream>& stream,
               Com<IWICBitmapDecoder>& decoder, Com<IWICBitmapFrameDecode>& frame, UINT& width, UINT& height) {
  if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return false;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()))))
    return false;
  if (FAILED(factory->CreateStream(stream.out()))) return false;
  if (FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()))))
    return false;
  // A JPEG decoder alone: other formats WIC reads are not JPEGs.
  if (FAILED(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.out()))) return false;
  if (FAILED(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand))) return false;
  if (FAILED(decoder->GetFrame(0, frame.out()))) return false;
  return SUCCEEDED(frame->GetSize(&width, &height));
}

}  // namespace

bool JpegSize(std::string_view bytes, unsigned& width, unsigned& height) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  UINT w = 0, h = 0;
  if (!OpenFrame(bytes, factory, stream, decoder, frame, w, h) || w == 0 || h == 0) return false;
  width = w;
  height = h;
  return true;
}

std::optional<RgbPicture> DecodeJpeg(std::string_view bytes, const JpegLimits& limits) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  UINT w = 0, h = 0;
  if (!OpenFrame(bytes, factory, stream, decoder, frame, w, h) || !WithinLimits(w, h, limits)) return std::nullopt;
  // Grey or colour pictures alone, as three bytes a pixel.
  WICPixelFormatGUID format{};
  if (FAILED(frame->GetPixelFormat(&format))) return std::nullopt;
  if (format != GUID_WICPixelFormat8bppGray && format != GUID_WICPixelFormat24bppBGR &&
      format != GUID_WICPixelFormat24bppRGB)
    return std::nullopt;
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat24bppRGB, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return std::nullopt;
  RgbPicture picture;
  picture.width = w;
  picture.height = h;
  picture.pixels.resize(static_cast<std::size_t>(w) * h * 3);
  const UINT stride = w * 3;
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(picture.pixels.size()), picture.pixels.data())))
    return std::nullopt;
  return picture;
}

}  // namespace kest::runtime
