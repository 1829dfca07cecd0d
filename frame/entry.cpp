// The module's exported entry points and the static records through which the host
// identifies the module and finds the procedure.
#include <cstring>

#include "base/globals.h"
#include "frame/build_stamp.h"
#include "frame/procedure.h"
#include "host/image.h"

extern "C" {
qvhost *qrn_host = nullptr;
void *qrn_modhandle = nullptr;
qvkernel *qrn_kernel = nullptr;
uint32_t qrn_hostword = 0;
}

namespace {

const char kLegalNotice[] = "QUARNEL propensity-score analysis procedure module. Provided as is, without warranty.";

// The 65-character fields that a build step may overwrite in the finished file.
const char kHotfixField[] = "ZUV_VERSION_HOTFIX_NUMBER=                                       ";
const char kImageDescription[] = "ZUV_IMAGE_DESCRIPTION=                                           ";
static_assert(sizeof(kHotfixField) == 66 && sizeof(kImageDescription) == 66);

// Stamps of the version block; the three scrambled ones are never read back.
const char kReleaseStamp[] = QUARNEL_RELEASE_STAMP;  // 18 characters
static_assert(sizeof(kReleaseStamp) == 19);
const char kBuildBranch[] = "main";
const char kEmpty[] = "";
const char kComponent[] = "QRNL";
const char kComponentCopy[] = "QRNL";
const char kShortStamp[] = "qbx7mrt";
const char kStamp20[] = "k3vq9zr1w8lpa2dnc6ye";
const char kStamp12[] = "t4hs0ju5mx2f";
const char kVersionWord[] = "version";
const char kSeparator[] = "::";
const char kBuildHost[] = "LXA64";
const char kBuildDateTime[] = QUARNEL_BUILD_DATETIME;

const qvmoddesc qrn_moddesc = {
    0, 0xFFFF, 1024, 1024, {'z', 'u', 'v', 'q', 'u', 'a', 'r', 'n'}, 0, qrn_main, 3, 9683, 0x2201C381u, 15,
};

}  // namespace

extern "C" {

// Static and initialised: the host reads it after mcn_main returns its address.
qvimageinfo qrn_imageinfo = {
    "Zuv_Image_Information=",
    0xB0BDEBEDu,
    8,
    QUARNEL_RELEASE,
    QUARNEL_RELEASE_STAMP,
    QUARNEL_BUILD_DATE,
    qrn_imageinfo.descriptor_list,
    kLegalNotice,
    "001",
    {&qrn_moddesc, nullptr},
    {kReleaseStamp,
     kBuildBranch,
     kEmpty,
     QUARNEL_BUILD_TIME,
     kComponent,
     kShortStamp,
     kComponentCopy,
     kStamp20,
     kEmpty,
     kVersionWord,
     kSeparator,
     kEmpty,
     kHotfixField,
     kStamp12,
     kImageDescription,
     kBuildHost,
     kBuildDateTime,
     {0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// Copies the word the host keeps for the module at load.
void mcninit(void) {
  const auto *info = static_cast<const qvhostinfo *>(qrn_host->info);
  qrn_hostword = *info->word;
}

__attribute__((visibility("default"))) qvimageinfo *mcn_main(qvhost *host, void *module_handle) {
  qrn_host = host;
  qrn_modhandle = module_handle;
  mcninit();
  qrn_kernel = host->kernel;
  return &qrn_imageinfo;
}

__attribute__((visibility("default"))) int32_t qvvercn1(void *buffer) {
  std::memcpy(buffer, &qrn_imageinfo.version, sizeof(qvverblock));
  return 0;
}

}  // extern "C"
