# The minisign public key compiled in for updates. A release build is given
# one with -DBREVARO_UPDATE_PUBKEY=...; without it, a throwaway key pair is made
# in the build directory so that a development build can sign and install its
# own test releases. Its secret half stays in the build directory.
set(BREVARO_UPDATE_KEY_DIR ${PROJECT_BINARY_DIR}/update-key)
set(BREVARO_UPDATE_SECRET_KEY "" CACHE INTERNAL "Secret key of the throwaway update key pair")
set(BREVARO_UPDATE_KEY "${BREVARO_UPDATE_PUBKEY}")

if(BREVARO_UPDATE_KEY STREQUAL "")
  find_program(BREVARO_MINISIGN minisign REQUIRED)
  set(_pub ${BREVARO_UPDATE_KEY_DIR}/brevaro-update.pub)
  set(_sec ${BREVARO_UPDATE_KEY_DIR}/brevaro-update.key)
  if(NOT EXISTS ${_pub} OR NOT EXISTS ${_sec})
    file(MAKE_DIRECTORY ${BREVARO_UPDATE_KEY_DIR})
    file(REMOVE ${_pub} ${_sec})
    execute_process(COMMAND ${BREVARO_MINISIGN} -G -W -p ${_pub} -s ${_sec}
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Could not generate the update key pair: ${_err}")
    endif()
  endif()
  # The key file's text, Base64-encoded as one line.
  find_program(BREVARO_BASE64 base64 REQUIRED)
  execute_process(COMMAND ${BREVARO_BASE64} -w0 ${_pub} OUTPUT_VARIABLE BREVARO_UPDATE_KEY
                  RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Could not encode the update public key")
  endif()
  set(BREVARO_UPDATE_SECRET_KEY ${_sec} CACHE INTERNAL "Secret key of the throwaway update key pair")
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    message(WARNING "No BREVARO_UPDATE_PUBKEY given: this build trusts a throwaway key from ${BREVARO_UPDATE_KEY_DIR}")
  endif()
endif()

set(BREVARO_UPDATE_KEY_EFFECTIVE "${BREVARO_UPDATE_KEY}" CACHE INTERNAL "The update public key compiled in")
# Config.h.in reads this name; the cache entry keeps what the user gave.
set(BREVARO_UPDATE_PUBKEY "${BREVARO_UPDATE_KEY}")
