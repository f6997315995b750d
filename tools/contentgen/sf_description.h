// The readable description of an interface module's data (".sf"), read by
// "contentgen sf" and printed by "contentgen describe FILE.sf":
//   module CODE_NAME CLASS_NAME          once, first
//   root NAME                            the root group's name (normally none)
//   group PATH                           a group; PATH is dotted from the root
//   layer PATH ID [text KEY] [style NAME]
//                                        a layer in the group PATH ("." the root)
//   image main|overlay|mask TEXTURE|- [at X Y] [size W H] [alpha A] [blend B]
//         [order N] [pivot X Y] [angle DEG] [fps F] [atlas FLAGS U0 V0 U1 V1]
//   hit [flags F] [name IMAGE] [margins L R T B] [point CX CY]
//                                        the last layer's image block or hit area
//   node PATH                            a logic node, dotted below the root node
//   root_node NAME                       the root node's name (normally none)
// A layer's blocks start with alpha 1 and the hit point in the middle. The
// layers of a group are stored sorted by id with the index array keeping
// the order of their lines; the groups are stored sorted by name.
#pragma once

#include <ostream>
#include <string>

#include "modules/sf_module_data.h"

// False (reported on `err` with `label` and the line) on a refused line or
// a description without its module line.
bool parseSfDescription(const std::string& text, const std::string& label,
                        SFModuleDataHeader& out, std::ostream& err);
// The description of read data; parsing it gives the same data back.
void describeSfModuleData(const SFModuleDataHeader& data, std::ostream& out);
