#pragma once
// The version this executable was built as. It lives in a translation unit of
// its own so that a build can supply another one (the updater's end-to-end
// test builds the next release this way).

namespace kz::config {

extern const char* const kAppVersion;

}  // namespace kz::config
