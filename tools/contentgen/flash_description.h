// The readable description of a Flash movie, read by "contentgen flash" and
// written by the movie writer (flash_writer.h). One statement a line, "#"
// comments; numbers in twips (1/20 pixel) unless said otherwise; COLOUR is
// RRGGBB or RRGGBBAA (alpha only in shapes of kind 3 and gradients there).
//   movie fws|cws [version N] [size W H] [rect X0 X1 Y0 Y1] [rate FPS] [count N]
//       once, first: plain or zlib-compressed; version 8, frame 550 x 400
//       pixels (size in pixels, rect in twips), 12 frames a second and the
//       number of "frame" lines of the movie's own timeline unless given
//   bitmap ID [text WORD]     the engine texture bitmap (tag 1000), the next
//                             engine texture of the movie
//   null ID                   the placeholder of removed media (tag 999)
//   shape ID bounds X0 X1 Y0 Y1 [kind 1|2|3]
//       opens a shape (DefineShape, DefineShape2 or DefineShape3; kind 3
//       unless given); its lines follow, styles first:
//     fill solid COLOUR
//     fill linear|radial [matrix SX SY R0 R1 TX TY] stop RATIO COLOUR ...
//                             one to eight stops, RATIO 0..255
//     fill bitmap ID [clip] [hard] [matrix SX SY R0 R1 TX TY]
//                             repeated unless clip; smoothed unless hard
//     line WIDTH COLOUR
//     style [move X Y] [fill0 N] [fill1 N] [line N]
//                             a style change: N counts the styles from 1,
//                             0 is none; move is absolute
//     edge DX DY              a straight edge
//     curve CX CY AX AY       a curved edge: control, then anchor delta
//   sprite ID                 opens a sprite's timeline, up to "endsprite";
//                             inside it only place, remove, frame, do and
//                             its actions, tag and the stream sound tags
//   endsprite
//   place DEPTH [char ID] [move] [matrix SX SY R0 R1 TX TY] [at TX TY]
//         [mult R G B A] [add R G B A] [ratio N] [name NAME] [clip DEPTH]
//       PlaceObject2; mult terms as factors -64..64 (1 is unchanged), add terms
//       -255..255
//   remove DEPTH              RemoveObject2
//   frame                     ShowFrame
//   do                        opens a DoAction tag; its actions follow and
//                             it ends with the End action by itself:
//     push VALUE ...          one Push: "TEXT" (no blanks inside), a whole
//                             number, float NUMBER, true, false, null,
//                             undefined
//     getvar | callmethod | callfunction | play | stop | pop | end
//     call OBJECT METHOD [VALUE ...]
//                             the arguments pushed last first, their count
//                             and OBJECT, GetVariable, METHOD, CallMethod, Pop
//     callf FUNCTION [VALUE ...]
//                             the arguments last first, their count and
//                             FUNCTION, CallFunction, Pop
//     action CODE [HEX ...]   any action code (0..255); from 0x80 on the
//                             bytes are its payload
//   jpeg ID [bytes N] | jpeg2 ID [bytes N] | jpeg3 ID [bytes N] [alpha N]
//                             DefineBits, DefineBitsJPEG2, DefineBitsJPEG3
//                             with N bytes of picture (4 by default)
//   lossless ID FORMAT W H COLOUR | lossless2 ID FORMAT W H COLOUR
//                             DefineBitsLossless (FORMAT 3, 4 or 5) and
//                             DefineBitsLossless2 (3 or 5): one colour, the
//                             pixels zlib-compressed
//   buttonsound ID            DefineButtonSound without sounds
//   soundhead | soundhead2 [samples N]
//                             SoundStreamHead / SoundStreamHead2 (ADPCM,
//                             44 kHz, 16 bits, stereo)
//   soundblock [bytes N]      SoundStreamBlock (4 bytes by default)
//   video ID [frames N] [size W H]
//                             DefineVideoStream
//   videoframe ID FRAME [bytes N]
//                             VideoFrame (4 bytes by default)
//   tag CODE [long] [HEX ...] any tag with the bytes as its body; long
//                             takes the long header at any length
// An unclosed shape or "do" closes at the next other statement; an unclosed
// sprite is refused.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct FlashColour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool hasAlpha = false;  // written with alpha (RRGGBBAA)
};

// x' = sx x + r1 y + tx, y' = r0 x + sy y + ty.
struct FlashMatrix {
  float sx = 1.0f, sy = 1.0f, r0 = 0.0f, r1 = 0.0f;
  int32_t tx = 0, ty = 0;
};

struct FlashRect {
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct FlashGradientStop {
  uint8_t ratio = 0;
  FlashColour colour;
};

struct FlashFillStyle {
  enum Kind { Solid, Linear, Radial, Bitmap };
  Kind kind = Solid;
  FlashColour colour;
  FlashMatrix matrix;
  std::vector<FlashGradientStop> stops;
  uint16_t bitmap = 0;
  bool clipped = false;
  bool hard = false;
};

struct FlashLineStyle {
  uint16_t width = 0;
  FlashColour colour;
};

struct FlashShapeRecord {
  enum Kind { StyleChange, Straight, Curved };
  Kind kind = StyleChange;
  // A style change: each of -1 leaves the style as it was.
  bool hasMove = false;
  int32_t moveX = 0, moveY = 0;
  int32_t fill0 = -1, fill1 = -1, line = -1;
  // Edges: the delta (straight) or the control and anchor deltas (curved).
  int32_t dx = 0, dy = 0, ax = 0, ay = 0;
};

struct FlashShape {
  uint16_t id = 0;
  int kind = 3;  // DefineShape, DefineShape2, DefineShape3
  FlashRect bounds;
  std::vector<FlashFillStyle> fills;
  std::vector<FlashLineStyle> lines;
  std::vector<FlashShapeRecord> records;
};

struct FlashPushValue {
  // The Push type codes.
  enum Type { String = 0, Float = 1, Null = 2, Undefined = 3, Boolean = 5, Integer = 7 };
  Type type = Undefined;
  std::string text;
  float number = 0.0f;
  int32_t integer = 0;
  bool boolean = false;
};

struct FlashAction {
  uint8_t code = 0;
  std::vector<FlashPushValue> values;  // Push (0x96)
  std::vector<uint8_t> payload;        // any other code from 0x80
};

struct FlashPlace {
  uint16_t depth = 0;
  bool move = false;
  bool hasCharacter = false, hasMatrix = false, hasCxform = false, hasRatio = false,
       hasName = false, hasClipDepth = false;
  uint16_t character = 0;
  FlashMatrix matrix;
  int16_t mult[4] = {256, 256, 256, 256};  // 8.8 fixed
  int16_t add[4] = {0, 0, 0, 0};
  uint16_t ratio = 0;
  std::string name;
  uint16_t clipDepth = 0;
};

struct FlashTag {
  enum Kind {
    EngineBitmap,  // 1000
    EngineNull,    // 999
    Shape,
    Sprite,
    Place,
    Remove,
    ShowFrame,
    DoAction,
    Jpeg,       // 6
    Jpeg2,      // 21
    Jpeg3,      // 35
    Lossless,   // 20
    Lossless2,  // 36
    ButtonSound,
    SoundHead,
    SoundHead2,
    SoundBlock,
    Video,
    VideoFrame,
    Raw
  };
  Kind kind = ShowFrame;
  uint16_t id = 0;   // character id; the depth of Remove; the stream of VideoFrame
  std::string text;  // EngineBitmap's text (none when empty)
  bool hasText = false;
  FlashShape shape;
  std::vector<FlashTag> timeline;  // Sprite
  FlashPlace place;
  std::vector<FlashAction> actions;
  // Media: picture byte count, alpha byte count (Jpeg3), lossless format,
  // width and height, frame counts and numbers.
  uint32_t bytes = 4, alphaBytes = 0;
  uint8_t format = 5;
  uint16_t width = 0, height = 0;
  uint16_t frames = 0, frame = 0, samples = 0;
  FlashColour colour;
  // Raw tags.
  uint16_t code = 0;
  bool longHeader = false;
  std::vector<uint8_t> body;
};

struct FlashMovie {
  bool compressed = false;
  uint8_t version = 8;
  FlashRect frame{0, 550 * 20, 0, 400 * 20};
  float rate = 12.0f;
  bool countGiven = false;
  uint16_t count = 0;
  std::vector<FlashTag> tags;
};

// False (reported on `err` as "contentgen: LABEL line N: WHY") on a refused
// line, a description without its movie line or an unclosed sprite.
bool parseFlashDescription(const std::string& text, const std::string& label, FlashMovie& out,
                           std::ostream& err);
