/*
 * Binds the version text that the build supplies as KZ_APP_VERSION.
 */
#include "config/version.hpp"

#ifndef KZ_APP_VERSION
#error "KZ_APP_VERSION names the version of the build"
#endif

namespace kz::config {

const char* const kAppVersion = KZ_APP_VERSION;

}  // namespace kz::config
