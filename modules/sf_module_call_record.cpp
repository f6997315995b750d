// The call record of saved modules, field by field.
#include "modules/sf_module_call_record.h"

#include "core/field_io.h"
#include "core/text_fields.h"
#include "modules/sf_module_delayed_call.h"

namespace {

constexpr size_t kSfcFunctionMax = 127;
// The largest length the two-byte prefix can state.
constexpr size_t kSfcTextMax = 0xFFFF;

}  // namespace

// The record has no field tags, so the order and widths here must stay equal to those in
// readSfModuleCall, or existing saves are misread.
FieldWriter& writeSfModuleCall(FieldWriter& w, const SFModuleDelayedCall& call) {
  writeCutText(w, 2, call.function, kSfcFunctionMax);
  writeCutText(w, 2, call.argument1, kSfcTextMax);
  writeCutText(w, 2, call.argument2, kSfcTextMax);
  return w.f64(call.time).flag8(call.locked);
}

// A failure stays in the returned reader; SFModuleAnimation::read tests it once, after its last
// field.
FieldReader& readSfModuleCall(FieldReader& r, SFModuleDelayedCall& call) {
  readCutText(r, 2, call.function, kSfcFunctionMax);
  readCutText(r, 2, call.argument1, kSfcTextMax);
  readCutText(r, 2, call.argument2, kSfcTextMax);
  return r.f64(call.time).flag8(call.locked);
}
