# Build stamps of the module's version records, fixed at configure time. SOURCE_DATE_EPOCH,
# when set, makes them reproducible.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUARNEL_BUILD_TIME $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP QUARNEL_BUILD_TIME "%s" UTC)
endif()
string(TIMESTAMP QUARNEL_STAMP_DATE "%y%m%d" UTC)
string(TIMESTAMP QUARNEL_BUILD_DATE "%b %d %Y" UTC)
string(TIMESTAMP QUARNEL_BUILD_DATETIME "%a %b %d %H:%M:%S UTC %Y" UTC)
configure_file(${CMAKE_SOURCE_DIR}/frame/build_stamp.h.in
               ${CMAKE_BINARY_DIR}/generated/frame/build_stamp.h @ONLY)
