/*
 * Keeps one process-wide picture maker behind a mutex; a request copies it under the lock and
 * calls it after release, so drawing does not hold up other threads.
 */
#include "platform/print/picture.h"

#include <mutex>

namespace kest::print {

namespace {
std::mutex g_maker_mutex;
PagePictureMaker& TheMaker() {
  static PagePictureMaker maker;
  return maker;
}
}  // namespace

void InstallPagePictureMaker(PagePictureMaker maker) {
  std::lock_guard lock(g_maker_mutex);
  TheMaker() = std::move(maker);
}

std::string PagePicture(const Page& page, const PictureRequest& request) {
  PagePictureMaker maker;
  {
    std::lock_guard lock(g_maker_mutex);
    maker = TheMaker();
  }
  return maker ? maker(page, request) : std::string();
}

}  // namespace kest::print
