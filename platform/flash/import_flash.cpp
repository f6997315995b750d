// The converter: a movie read in the loading mode with its media tags
// rewritten into the engine tags, written out as a compressed movie.
#include "platform/flash/kit_state.h"
#include "platform/flash/movie_def_impl.h"

namespace gameswf {

bool importFlashFile(tu_file* output, const char* file_name, const char* texture_base_name) {
  set_current_movie(texture_base_name);
  log_msg("Import flash file [%s]", file_name ? file_name : "");
  file_opener_callback opener = kit().opener;
  if (!opener) {
    log_error(
        "error: no file opener function; can't create movie.    See "
        "gameswf::register_file_opener_callback\n");
    return false;
  }
  if (!file_name || !output) {
    log_error("failed to open '%s'; can't import  movie.\n", file_name ? file_name : "");
    return false;
  }
  tu_file* in = opener(file_name);
  if (!in) {
    log_error("failed to open '%s'; can't import  movie.\n", file_name);
    return false;
  }
  if (in->get_eof()) {
    log_error("error: file opener can't open '%s'\n", file_name);
    delete in;
    return false;
  }
  fill_loader_table();
  movie_definition* def = new movie_definition;
  def->add_ref();
  def->m_impl = new movie_definition::impl;
  kit().import_output = output;
  // A movie that cannot be read writes nothing and reports the failure.
  const bool ok = read_movie(*def->m_impl, in, true);
  kit().import_output = nullptr;
  delete in;
  def->drop_ref();
  return ok;
}

}  // namespace gameswf
