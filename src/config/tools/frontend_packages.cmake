# Installs the front end's packages (npm ci in frontend/) unless
# frontend/node_modules holds those of the lock file: the copy of the lock
# file kept beside them (the one scripts/setup keeps too) says which. Touches
# STAMP when it installed, or when STAMP is missing, so that the front end is
# built again only then.
#   cmake -DNPM=... -DFRONTEND=... -DSTAMP=... -P frontend_packages.cmake
set(lock ${FRONTEND}/package-lock.json)
set(kept ${FRONTEND}/node_modules/.kz-lock-stamp)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${lock} ${kept} RESULT_VARIABLE differ
                OUTPUT_QUIET ERROR_QUIET)
if(NOT differ EQUAL 0)
  message(STATUS "Installing the front end's packages (npm ci in frontend/)")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${FRONTEND} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci in frontend/ failed (${rc}); it takes the packages from the npm registry "
                        "or from npm's cache.")
  endif()
  file(COPY_FILE ${lock} ${kept})
  file(TOUCH ${STAMP})
elseif(NOT EXISTS ${STAMP})
  file(TOUCH ${STAMP})
endif()
