// Format binding and number texts: qvfmtsync, qvfmtbind, qvfmtfree and qvnumtext.
//
// qvfmtsync gives each variable its ordinary format object, one per variable for the step;
// qvfmtbind makes a new, independent object at every call (a worker formats with objects of
// its own). Either leaves the object in the variable's descriptor (offset 168) and its
// handle (offset 52); qvfmtfree releases the object of a handle. The selector (70 at every
// call) is not looked at.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zuv/data/data_state.h"
#include "zuv/data/format.h"
#include "zuv/data/number_fit.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

constexpr int32_t kBestDecimals = 99;

void attach(Variable &v, FormatObject *fo) {
  v.desc.fmtobject = &fo->object;
  v.desc.fmthandle = fo->handle;
}

void svc_fmtsync(void *handle, int32_t, const int32_t *numbers, int32_t count) {
  Dataset &ds = dataset_of(handle, "qvfmtsync");
  DataState &state = data_state();
  for (int32_t i = 0; i < count && numbers != nullptr; ++i) {
    Variable &v = variable_of(ds, numbers[i], "qvfmtsync");
    attach(v, state.ordinary(v));
  }
}

void svc_fmtbind(void *, void *, void *handle, int32_t, const int32_t *numbers, int32_t count, int32_t, void *) {
  Dataset &ds = dataset_of(handle, "qvfmtbind");
  DataState &state = data_state();
  for (int32_t i = 0; i < count && numbers != nullptr; ++i) {
    Variable &v = variable_of(ds, numbers[i], "qvfmtbind");
    attach(v, state.bind(v));
  }
}

void svc_fmtfree(uint32_t handle) {
  if (handle != 0) data_state().release(handle);
}

// The number in |width| bytes: with decimals 0 to 31 as w.d, otherwise (99) as BESTw.; a
// negative width asks for the text at the left.
void svc_numtext(double value, int32_t width, int32_t decimals, char *buffer) {
  if (buffer == nullptr || width == 0) return;
  const int32_t w = std::abs(width);
  const int32_t fit = std::min(w, 32);
  const bool fixed = decimals >= 0 && decimals <= 31 && decimals != kBestDecimals;
  std::string s = fixed ? fixed_text(value, fit, decimals) : best_fit(value, fit);
  s = width < 0 ? s + std::string(static_cast<size_t>(w) - s.size(), ' ')
                : std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
  std::memcpy(buffer, s.data(), s.size());
}

}  // namespace

void install_format_services(ServiceTable &t) {
  t.install<qvservice::qvfmtsync>(svc_fmtsync);
  t.install<qvservice::qvfmtbind>(svc_fmtbind);
  t.install<qvservice::qvfmtfree>(svc_fmtfree);
  t.install<qvservice::qvnumtext>(svc_numtext);
}

}  // namespace zuv
