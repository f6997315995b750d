// The ActionScript the engine's movies use: Push, Pop, GetVariable ("this",
// "_root"), CallFunction and CallMethod of the MovieClip methods ("game",
// "play", "stop"), Play, Stop and End. Every other action is passed over by
// its length. The subset has no jumps, so a list always runs to its end.
#include <algorithm>
#include <cstdlib>

#include "platform/flash/character.h"
#include "platform/flash/kit_state.h"

namespace gameswf {

namespace {

// Runs one action list against a clip. execute_action_list cuts the list into records and keeps an
// action_machine whose value stack lasts only for that call. What run_push leaves on the stack is
// popped by later lookups and calls, so each handler must pop in the reverse of the order the list
// pushed. Methods are found by name and act on the movie by setting a sprite's m_state or through
// the engine's game command.
void action_play(const fn_call& call) {
  if (sprite_instance* s = call.this_ptr ? call.this_ptr->as_sprite() : nullptr)
    s->m_state = root::PLAY;
}
void action_stop(const fn_call& call) {
  if (sprite_instance* s = call.this_ptr ? call.this_ptr->as_sprite() : nullptr)
    s->m_state = root::STOP;
}

// The MovieClip method table, in its order; "game" is the engine's.
as_c_function_ptr action_method(const std::string& name) {
  if (name == "game") return kit().game_command;
  if (name == "play") return action_play;
  if (name == "stop") return action_stop;
  return nullptr;
}

double action_number(const as_value& v) {
  switch (v.m_type) {
    case as_value::NUMBER:
      return v.m_number;
    case as_value::BOOLEAN:
      return v.m_bool ? 1.0 : 0.0;
    case as_value::STRING:
      // Text converts by its leading number: "3px" gives 3, "abc" gives 0.
      return std::strtod(v.m_string.c_str(), nullptr);
    default:
      return 0.0;
  }
}

std::string action_text(const as_value& v) {
  if (v.m_type == as_value::STRING) return v.m_string;
  return std::string();
}

// The parameter turns a sprite pointer into a character* before it is stored as void*; the cast
// back in action 0x52 needs exactly that type.
as_value action_object(character* ch) {
  as_value v;
  v.m_type = as_value::OBJECT;
  v.m_object = ch;
  return v;
}

struct action_machine {
  sprite_instance* clip;
  std::vector<as_value> stack;

  // An empty stack gives undefined, which then reads as a count of 0, an empty name or no object.
  as_value pop() {
    if (stack.empty()) return as_value();
    as_value v = std::move(stack.back());
    stack.pop_back();
    return v;
  }
  void push(as_value v) {
    // On a full stack the new value is dropped and the older ones stay.
    if (stack.size() < kit_max_action_stack) stack.push_back(std::move(v));
  }
  // Pops the argument count and the arguments (the first argument on top)
  // and calls the method on `self`.
  void call(character* self, const std::string& name) {
    const double wanted = action_number(pop());
    // Limited before the cast: a count of 5 with two values left takes 2, and a negative count or
    // NaN takes 0.
    size_t count = wanted > 0 ? size_t(std::min(wanted, double(stack.size()))) : 0;
    std::vector<as_value> args;
    for (size_t i = 0; i < count; ++i) args.push_back(pop());
    as_value result;
    as_c_function_ptr fn = action_method(name);
    if (fn && self) {
      // The frame points at locals of this call, so a method must not keep it.
      fn_call c;
      c.result = &result;
      c.this_ptr = self;
      c.nargs = int(args.size());
      c.args = args.data();
      if (kit().verbose_action) log_msg("EX: call %s with %d args\n", name.c_str(), c.nargs);
      fn(c);
    } else if (kit().verbose_action) {
      log_msg("EX: no method %s\n", name.c_str());
    }
    // Pushed even when no method ran, as undefined, so that a following Pop removes this value and
    // not an older one.
    push(result);
  }
  void run_push(swf_reader& r) {
    while (r.remaining() > 0) {
      as_value v;
      const int type = r.u8();
      switch (type) {
        case 0:
          v.m_type = as_value::STRING, v.m_string = r.cstring();
          break;
        case 1:
          v.m_type = as_value::NUMBER, v.m_number = r.f32();
          break;
        case 2:
          v.m_type = as_value::NULL_TYPE;
          break;
        case 3:
          break;
        case 4:
          r.u8();
          break;  // a register: not kept, undefined
        case 5:
          v.m_type = as_value::BOOLEAN, v.m_bool = r.u8() != 0;
          break;
        case 6:
          v.m_type = as_value::NUMBER, v.m_number = r.f64_swapped();
          break;
        case 7:
          // Read as signed: 0xFFFFFFFF becomes -1, not 4294967295.
          v.m_type = as_value::NUMBER, v.m_number = double(int32_t(r.u32()));
          break;
        case 8:
          r.u8();
          break;  // constant pool entries: no pool, undefined
        case 9:
          r.u16();
          break;
        default:
          // An unknown type has no known size, so the values after it cannot be found.
          r.fail();
          break;
      }
      // Checked before the push, so a value cut short is left out while those already pushed stay.
      if (!r) return;
      push(std::move(v));
    }
  }
};

}  // namespace

void execute_action_list(sprite_instance* clip, const std::vector<uint8_t>& code) {
  action_machine m{clip, {}};
  swf_reader r(code.data(), 0, code.size());
  while (r.remaining() > 0) {
    const int op = r.u8();
    if (op == 0) break;  // End
    // Only codes from 0x80 up carry a length; the others get an empty body.
    const size_t length = op >= 0x80 ? r.u16() : 0;
    swf_reader body = r.sub(length);
    if (!r) {
      log_error("gameswf: action 0x%02x runs past the end of its list\n", unsigned(op));
      return;
    }
    switch (op) {
      case 0x06:
        clip->m_state = root::PLAY;
        break;
      case 0x07:
        clip->m_state = root::STOP;
        break;
      case 0x17:
        m.pop();
        break;
      case 0x96:
        m.run_push(body);
        break;
      case 0x1C: {
        const std::string name = action_text(m.pop());
        if (name == "this")
          m.push(action_object(clip));
        else if (name == "_root")
          m.push(action_object(clip->m_root->m_movie.get()));
        else
          m.push(as_value());
        break;
      }
      case 0x3D: {
        const std::string name = action_text(m.pop());
        m.call(clip, name);
        break;
      }
      case 0x52: {
        // From the top down the stack holds the name, the object, the argument count and the
        // arguments; call pops the last two.
        const std::string name = action_text(m.pop());
        const as_value object = m.pop();
        character* self =
            object.m_type == as_value::OBJECT ? static_cast<character*>(object.m_object) : nullptr;
        m.call(self, name);
        break;
      }
      default:
        if (kit().verbose_action) log_msg("EX: action 0x%02x passed over\n", unsigned(op));
        break;
    }
  }
}

}  // namespace gameswf
