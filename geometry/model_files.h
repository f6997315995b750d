// The model files: the ".mh4" header (magic, kind, header word, header
// block, then the kind's body in header mode) and the records of the
// default kind's body, which the ".mx4" holds in data mode. Readers return
// the bytes consumed or a negative error and stop at the first failure.
#pragma once

#include <cstdint>

class DataStream;
struct ModelElementData;
class ZelkModel;

constexpr uint32_t kModelHeaderMagic = 0xFA840097u;
constexpr uint32_t kModelElementMagic = 0x81190FA8u;

// Reads a ".mh4"; on success `out` holds the new model (the caller owns
// it), on failure it is null. A wrong magic or an unknown kind gives -1.
int32_t readModelHeader(const char* modelName, DataStream& stream, ZelkModel*& out);
// The ".mh4" of a model: magic, kind, header word, header block, body.
int32_t writeModelHeader(ZelkModel& model, DataStream& stream);

// An element in the given mode. The reader passes the model and element
// names to its meshes for their messages.
int32_t readModelElement(ModelElementData& element, DataStream& stream, bool headerMode,
                         const char* modelName);
// Sets the flags from the meshes (no "root" first bone, baked animation)
// and cuts a "_hide" suffix into flag bit 0 before writing.
int32_t writeModelElement(ModelElementData& element, DataStream& stream, bool headerMode);

// Makes the model-data resource kind read its headers with `readModelHeader`.
void installModelHeaderReader();
