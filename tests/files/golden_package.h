// A package file written out by hand: two sections and three files (one
// bare, one a compressed block, one a stored block), then the index (header
// block and data block, both stored blocks) and the index offset.
#pragma once

#include <string>

#include "tests/support/golden_bytes.h"

namespace golden_package {

// The files' bytes, from offset 0.
inline std::string files() {
  return
      // "alpha" at 0, 5 bytes: bare
      std::string("PLAIN") +
      // "beta" at 5, 23 bytes: a compressed block of "abc"
      hex("01") +                    // flag: compressed
      hex("0e 00 00 00") +           // stored length 14
      hex("03 00 00 00") +           // uncompressed length 3
      hex("78 01") +                 // zlib header
      hex("01 03 00 fc ff") +        // deflate: last block, stored, 3 bytes
      "abc" +                        //
      hex("02 4d 01 27") +           // adler-32 of "abc"
      // "gamma" at 28, 16 bytes: a stored block of "stored!"
      hex("00") +                    // flag: stored
      hex("07 00 00 00") +           // stored length 7
      hex("07 00 00 00") +           // uncompressed length 7
      "stored!";
}

// The header block's content: the sections.
inline std::string sections() {
  return
      // section 1
      hex("02 00 00 00") +              // entry count
      hex("01") +                       // alpha: package index
      hex("00") +                       //   set number
      hex("01 00") +                    //   folder index
      hex("05 00") + "alpha" +          //   name
      hex("00 00 00 00") +              //   offset
      hex("05 00 00 00") +              //   size
      hex("01 00 00 00") +              //   parent levels
      hex("ef be ad de") +              //   not read
      hex("ef cd ab 89 67 45 23 01") +  //   time
      hex("01") +                       // beta: package index
      hex("00") +                       //   set number
      hex("00 00") +                    //   folder index
      hex("04 00") + "beta" +           //   name
      hex("05 00 00 00") +              //   offset
      hex("17 00 00 00") +              //   size 23
      hex("00 00 00 00") +              //   parent levels
      hex("00 00 00 00") +              //   not read
      hex("02 00 00 00 00 00 00 00") +  //   time
      hex("08 00") + ".lua@bin" +       // key
      hex("04 00") + ".lua" +           // extension
      hex("03 00") + "bin" +            // group name
      hex("00 00") +                    // prefix
      // section 2
      hex("01 00 00 00") +              // entry count
      hex("01") +                       // gamma: package index
      hex("00") +                       //   set number
      hex("00 00") +                    //   folder index
      hex("05 00") + "gamma" +          //   name
      hex("1c 00 00 00") +              //   offset 28
      hex("10 00 00 00") +              //   size 16
      hex("00 00 00 00") +              //   parent levels
      hex("00 00 00 00") +              //   not read
      hex("00 00 00 00 00 00 00 00") +  //   time
      hex("04 00") + ".dlg" +           // key
      hex("04 00") + ".dlg" +           // extension
      hex("00 00") +                    // group name
      hex("01 00") + "@";               // prefix
}

// The data block's content: the section count and the folders.
inline std::string folders() {
  return hex("02 00 00 00") +                      // section count
         hex("03 00 00 00") +                      // folder count
         hex("0c 00") + "\\src\\scripts" +         // folder 0
         hex("11 00") + "\\src\\text\\dialogs" +   // folder 1
         hex("04 00") + "\\src";                   // folder 2, not used
}

// The whole package file.
inline std::string file() {
  return files() +
         // at 44: the header block
         hex("00") +                 // flag: stored
         hex("98 00 00 00") +        // stored length 152
         hex("98 00 00 00") +        // uncompressed length 152
         sections() +
         // the data block
         hex("00") +                 // flag: stored
         hex("2f 00 00 00") +        // stored length 47
         hex("2f 00 00 00") +        // uncompressed length 47
         folders() +
         hex("2c 00 00 00");         // index offset 44
}

}  // namespace golden_package
