#include "storage/Errors.h"

#include <new>

namespace vossik::storage {

std::string CurrentFailureMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory.";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "I/O error 0";
  }
}

std::string AsSentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace vossik::storage
