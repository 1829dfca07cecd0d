# Build stamps of the module's version records and of zuv --version, fixed at configure time.
# SOURCE_DATE_EPOCH, when set, makes them reproducible.
set(QUARNEL_RELEASE 1.0)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUARNEL_BUILD_TIME $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP QUARNEL_BUILD_TIME "%s" UTC)
endif()
string(TIMESTAMP QUARNEL_STAMP_DATE "%y%m%d" UTC)
set(QUARNEL_RELEASE_STAMP "QRN010-${QUARNEL_STAMP_DATE}-0001")
string(TIMESTAMP QUARNEL_BUILD_DATE "%b %d %Y" UTC)
string(TIMESTAMP QUARNEL_BUILD_DATETIME "%a %b %d %H:%M:%S UTC %Y" UTC)
configure_file(${CMAKE_SOURCE_DIR}/frame/build_stamp.h.in
               ${CMAKE_BINARY_DIR}/generated/frame/build_stamp.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/zuv/cli/version_stamp.h.in
               ${CMAKE_BINARY_DIR}/generated/zuv/cli/version_stamp.h @ONLY)
