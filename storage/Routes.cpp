/*
 * Picks how a save writes a file from what stands under its name: creates it when nothing does,
 * writes straight into a non-regular file, renames over a file with one name, and overwrites in
 * place otherwise.
 */
#include "storage/Routes.h"

namespace vossik::storage {

Route ChooseRoute(const FoundFile& found) {
  if (!found.exists) return Route::CreateByRename;
  if (!found.regular) return Route::WriteStraight;  // a device or a pipe: no contents to keep
  return found.names == 1 ? Route::ReplaceByRename : Route::OverwriteInPlace;
}

const char* RouteName(Route route) {
  switch (route) {
    case Route::CreateByRename: return "create by rename";
    case Route::ReplaceByRename: return "replace by rename";
    case Route::OverwriteInPlace: return "overwrite in place";
    case Route::WriteStraight: return "write straight";
  }
  return "";
}

}  // namespace vossik::storage
