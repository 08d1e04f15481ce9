// The classes Django's settings name by a dotted string.

#include "talmeq_ostrel/lang/python/django_settings.hpp"

#include <cctype>

#include "talmeq_ostrel/lang/common/built_names.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::python {

namespace {

// A file naming any of these as a word has all its string literals scanned, not only those in the
// setting's value.
constexpr std::string_view kSettings[] = {
    "AUTH_PASSWORD_VALIDATORS",
    "MIDDLEWARE",
    "AUTHENTICATION_BACKENDS",
    "DATABASE_ROUTERS",
    "PASSWORD_HASHERS",
    "FILE_UPLOAD_HANDLERS",
    "DEFAULT_RENDERER_CLASSES",
    "DEFAULT_PARSER_CLASSES",
    "DEFAULT_AUTHENTICATION_CLASSES",
    "DEFAULT_PERMISSION_CLASSES",
    "DEFAULT_FILTER_BACKENDS",
    "DEFAULT_PAGINATION_CLASS",
    "TEST_RUNNER",
    "STORAGES",
    "CACHES",
    "LOGGING",
};

// Whether `literal` is a dotted path of identifiers whose last part starts in upper case.
bool class_path(std::string_view literal) {
  // "django.contrib.auth.backends.ModelBackend" passes the first test; "ModelBackend" (no dot) and
  // "a.b.c" (lower case last part) do not.
  size_t dot = literal.rfind('.');
  if (dot == std::string_view::npos || dot + 1 >= literal.size() ||
      !std::isupper(static_cast<unsigned char>(literal[dot + 1])))
    return false;
  // Each part between dots must be an identifier; after the last part `start` becomes size + 1 and
  // the loop ends.
  for (size_t start = 0; start <= literal.size();) {
    size_t end = literal.find('.', start);
    if (end == std::string_view::npos) end = literal.size();
    if (!tokens::is_identifier(literal.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::vector<std::string> settings_named_classes(std::string_view text) {
  bool sets = false;
  for (std::string_view setting : kSettings)
    sets = sets || !tokens::word_positions(text, setting).empty();
  if (!sets) return {};
  std::vector<std::string> names;
  // Each literal runs to the next quote of the same kind, with no escape handling. Setting `at` to
  // `close` makes the next search start after the closing quote. A quote with no partner ends the
  // scan.
  for (size_t at = text.find_first_of("\"'"); at != std::string_view::npos;
       at = text.find_first_of("\"'", at + 1)) {
    size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) break;
    std::string_view literal = text.substr(at + 1, close - at - 1);
    if (class_path(literal)) names.push_back(std::string(literal) + "." + BEGINNING_MARK);
    at = close;
  }
  return names;
}

}  // namespace talmeq_ostrel::lang::python
