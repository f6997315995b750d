// The compiled dialog (".dlg"): labels, each an ordered list of phrases,
// each phrase a list of timed commands and an optional skip program. The
// reader and writer of the file, the names of the command kinds and the XML
// dump of a package, and the resource object that a dialog resource loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/resource_holder.h"
#include "render/resource_object.h"

class DataStream;
class XmlNode;

enum DialogCommandKind : uint32_t {
  DialogCommand_Invalid = 0,
  DialogCommand_Camera = 1,
  DialogCommand_Voice = 2,
  DialogCommand_Anim = 3,
  DialogCommand_Face = 4,
  DialogCommand_Teleport = 5,
  DialogCommand_Hide = 6,
  DialogCommand_Show = 7,
  DialogCommand_Script = 8,
  DialogCommand_Look = 9,
  DialogCommand_Sound = 10,
  DialogCommand_Play = 11,
  DialogCommand_Stop = 12,
  DialogCommand_Reset = 13,
  // In memory only: a command that has run.
  DialogCommand_Done = 15,
};

inline constexpr uint32_t kDialogCommandKindCount = 14;

// The kind's name ("-- invalid command --", "camera" ... "reset"); null
// outside 0..13.
const char* dialogCommandKindName(uint32_t kind);

// Ids and object names hold at most this many bytes.
inline constexpr size_t kDialogNameMax = 127;

struct DialogCommand {
  uint32_t kind = DialogCommand_Invalid;
  float delay = 0.0f;  // seconds after the phrase start
  std::string object;  // name or dialog alias; may be empty
  std::string text;    // the argument; empty when absent

  // delay f32, object (u16 length, bytes), kind u32, text (u16 length,
  // bytes). Bytes moved or the first negative result.
  int32_t read(DataStream& stream);
  // Kind 0 is refused ("Can't write invalid dialog command", -1).
  int32_t write(DataStream& stream) const;
};

struct DialogPhrase {
  std::string id;       // a voice form "folder\name", or "#end"
  float delay = 0.0f;   // seconds after the last command has completed
  std::vector<DialogCommand> commands;
  std::vector<DialogCommand> skip;

  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
};

struct DialogLabel {
  std::string id;
  std::vector<DialogPhrase> phrases;

  // The phrases first, then the id.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
};

class DialogPackage {
 public:
  // Logs "Can't read dialog DATA" for the label whose read fails.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
  // Appends the "package" element (labels, phrases, "commands" and "skip"
  // with their "cmd" elements) to `parent`.
  void writeXml(XmlNode& parent) const;
  // Bisection over the labels by id, byte-wise: the file must hold them in
  // ascending order (they are not sorted here). Null when absent.
  const DialogLabel* findLabel(const char* id) const;

  std::vector<DialogLabel> labels;
};

// The XML dump of a package ("root" > "package", Windows-1251) at `path`;
// false when it cannot be written.
bool writeDialogXml(const DialogPackage& package, const std::string& path);

// What a dialog resource loads: one package.
class ZelkDialogData : public ResourceObject {
 public:
  DialogPackage package;

  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<ZelkDialogData>& holder);
};

// Replaces the holder's content by a package read from the stream: the
// bytes read, or a negative result after "Can't read dialog [%s]" (the
// package deleted, the content null).
int32_t readDialogPackage(const char* name, DataStream& stream,
                          ResourceHolder<ZelkDialogData>& holder);
