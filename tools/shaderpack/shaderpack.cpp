/*
 * Turns a text manifest of shader programs and shader families into one binary package, and can
 * list the shaders of a finished package as assembly text. In a build, the manifest is parsed,
 * expanded into jobs (one named body each), each job is assembled through one shared cache, and
 * the bodies are written sorted by name. Each stage returns false or a negative result on failure,
 * with manifest and build messages going to the error stream. The output file is opened only after
 * the whole package exists in memory, so a failed build leaves an earlier package as it was.
 */
#include "tools/shaderpack/shaderpack.h"

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <sstream>

#include "core/field_io.h"
#include "core/folders.h"
#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "files/resource_container.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/files.h"
#include "render/element_pass_variants.h"
#include "render/shader_manager.h"

namespace shaderpack_tool {
namespace {

// The parser checks names written in the manifest against this; names generated by a family are
// checked in buildJob, since they exist only after expansion.
constexpr size_t kNameMax = 127;
// JobLister::family compares against the first three and treats whatever is left as VertexDebug,
// so a name added here also needs its own branch there.
const char* const kFamilies[] = {"Dynamic20", "Water20", "WaterNorm20", "VertexDebug"};

// Fills the manifest one line at a time. Entries are appended only after all their checks pass, so
// a refused line adds nothing, though entries of earlier lines stay.
class ManifestParser {
 public:
  ManifestParser(ShaderPackManifest& manifest, std::ostream& err)
      : m_manifest(manifest), m_err(err) {}

  // A '#' anywhere cuts off the rest of the line, so no file name or define value can contain one.
  // Words are split on whitespace, with no quoting. Blank and comment-only lines succeed without
  // effect.
  bool line(int number, const std::string& text) {
    m_line = number;
    std::string content = text.substr(0, text.find('#'));
    std::istringstream words(content);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) return true;
    if (w[0] == "program") return program(w);
    if (w[0] == "family") return family(w);
    return fail("unknown line [" + w[0] + "]");
  }

 private:
  // Returns false in every case, so a check can report and leave in one statement.
  bool fail(const std::string& message) {
    m_err << "shaderpack: line " << m_line << ": " << message << "\n";
    return false;
  }

  bool program(const std::vector<std::string>& w) {
    if (w.size() < 3) return fail("a program line is: program FULLNAME FILE [NAME[=VALUE] ...]");
    const std::string& name = w[1];
    if (name.size() > kNameMax) return fail("the name [" + name + "] is longer than 127");
    ShaderPackProgram p;
    p.fullName = name;
    p.line = m_line;
    // The bare prefix is refused: "vs_2_0" has 6 characters and fails, while "vs_2_0Sky" passes
    // with "Sky" as its entry.
    if (name.compare(0, 6, "vs_2_0") == 0 && name.size() > 6) {
      p.version = platform::kVertexShader20;
    } else if (name.compare(0, 6, "ps_2_0") == 0 && name.size() > 6) {
      p.version = platform::kPixelShader20;
    } else {
      return fail("the name [" + name + "] starts with neither vs_2_0 nor ps_2_0 and an entry");
    }
    for (const ShaderPackProgram& known : m_manifest.programs) {
      if (known.fullName == name) return fail("the program [" + name + "] is listed twice");
    }
    p.file = w[2];
    for (size_t i = 3; i < w.size(); ++i) {
      // Splits at the first '=' only: "A=1=2" defines A as "1=2". "A" and "A=" both give an empty
      // value, which ShaderDefine takes as a define without value.
      const size_t eq = w[i].find('=');
      ShaderDefine d{w[i].substr(0, eq), eq == std::string::npos ? "" : w[i].substr(eq + 1)};
      // The name must be an identifier: letters, digits and '_', not starting with a digit. The
      // casts matter because the ctype functions are undefined for negative char values.
      bool good = !d.name.empty() && !std::isdigit(static_cast<unsigned char>(d.name[0]));
      for (char c : d.name) good = good && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
      if (!good) return fail("bad define [" + w[i] + "]");
      p.defines.push_back(d);
    }
    m_manifest.programs.push_back(p);
    return true;
  }

  bool family(const std::vector<std::string>& w) {
    if (w.size() != 4) return fail("a family line is: family FAMILY VERTEXFILE PIXELFILE");
    bool known = false;
    for (const char* f : kFamilies) known = known || w[1] == f;
    if (!known) return fail("unknown family [" + w[1] + "]");
    for (const ShaderPackFamily& f : m_manifest.families) {
      if (f.name == w[1]) return fail("the family [" + w[1] + "] is listed twice");
    }
    m_manifest.families.push_back({w[1], w[2], w[3], m_line});
    return true;
  }

  ShaderPackManifest& m_manifest;
  std::ostream& m_err;
  int m_line = 0;
};

void usage(std::ostream& err) {
  err << "usage: shaderpack MANIFEST OUTPUT\n"
         "       shaderpack --dump PACKAGE [NAME]\n";
}

// Reads the whole file unchanged, so it serves binary packages as well as manifests. An empty file
// succeeds with empty text and skips the read.
bool readText(const std::string& path, std::string& text) {
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file || file->size() < 0) return false;
  text.assign(size_t(file->size()), '\0');
  return text.empty() || file->readExact(&text[0], int32_t(text.size())) >= 0;
}

// Copies the tokens in the machine's own byte order; dumpPackage reads them back as uint32_t in
// the same way.
std::vector<uint8_t> bytesOf(const std::vector<uint32_t>& tokens) {
  std::vector<uint8_t> bytes(tokens.size() * 4);
  if (!bytes.empty()) std::memcpy(bytes.data(), tokens.data(), bytes.size());
  return bytes;
}

// Lists the bodies of the manifest, each name once.
class JobLister {
 public:
  JobLister(std::vector<ShaderPackJob>& jobs, std::ostream& err) : m_jobs(jobs), m_err(err) {
    m_manager.useLoadedLimits();
  }

  // The engine's defines come first and the manifest line's own follow, so the order in which the
  // assembler source sees them is fixed.
  bool program(const ShaderPackProgram& p) {
    ShaderPackJob job;
    job.fullName = p.fullName;
    job.line = p.line;
    job.file = p.file;
    job.defines = engineShaderDefines();
    job.defines.insert(job.defines.end(), p.defines.begin(), p.defines.end());
    if (!m_names.insert(job.fullName).second) {
      m_err << "shaderpack: line " << p.line << ": the program [" << p.fullName
            << "] is made twice\n";
      return false;
    }
    m_jobs.push_back(std::move(job));
    return true;
  }

  // Walks the family's parameter sets, putting each into the manager's single family object before
  // calling variant, which reads names and defines back from that object.
  bool family(const ShaderPackFamily& f) {
    if (f.name == "Dynamic20") {
      MultyShaderDynamic20& family = m_manager.dynamic20();
      for (const MultyShaderDynamic20::Setup& s : sweep().dynamic20) {
        family.setup = s;
        if (!variant(family, f, true, true)) return false;
      }
      return true;
    }
    if (f.name == "Water20") {
      for (const MultyShaderWater20::Setup& s : sweep().water20) {
        m_manager.water20().setup = s;
        if (!variant(m_manager.water20(), f, true, true)) return false;
      }
      return true;
    }
    if (f.name == "WaterNorm20") {
      for (const MultyShaderWaterNorm20::Setup& s : sweep().waterNorm20) {
        m_manager.waterNorm20().setup = s;
        if (!variant(m_manager.waterNorm20(), f, true, true)) return false;
      }
      return true;
    }
    // Nothing chooses the debug views by rule: every variant of the family.
    MultyShaderVertexDebug& family = m_manager.vertexDebug();
    // Vertex and pixel programs are walked separately, so 3 vertex and 4 pixel variants take 7
    // steps rather than 12 pairs. Passing true starts a walk and false moves it on.
    for (bool more = family.nextVertexVariant(true); more; more = family.nextVertexVariant(false)) {
      if (!variant(family, f, true, false)) return false;
    }
    for (bool more = family.nextPixelVariant(true); more; more = family.nextPixelVariant(false)) {
      if (!variant(family, f, false, true)) return false;
    }
    return true;
  }

 private:
  // Computed on first use and kept, so the three families that need it share one sweep and a
  // manifest without them never runs it.
  const VariantSweep& sweep() {
    if (!m_sweep) m_sweep = std::make_unique<VariantSweep>(sweepPassVariants());
    return *m_sweep;
  }

  // The vertex and/or pixel program of the family's current parameters.
  bool variant(MultyShader& family, const ShaderPackFamily& f, bool vertex, bool pixel) {
    for (int kind = 0; kind < 2; ++kind) {
      if (!(kind == 0 ? vertex : pixel)) continue;
      std::string name = kind == 0 ? "vs_2_0" + family.vertexName() : "ps_2_0" + family.pixelName();
      // Setups often share a program: two that differ only in their pixel name give one vertex job
      // and two pixel jobs. This test must precede the next one, because family names are also in
      // m_names and a repeat would otherwise be reported as a clash.
      if (m_familyNames.count(name)) continue;
      if (m_names.count(name)) {
        m_err << "shaderpack: line " << f.line << ": the program [" << name << "] is made twice\n";
        return false;
      }
      // Has to run after the family's parameters are set and before the entries are read below, as
      // the manager's define list is how the values get here.
      family.writeDefines();
      ShaderPackJob job;
      job.fullName = name;
      job.line = f.line;
      job.file = kind == 0 ? f.vertexFile : f.pixelFile;
      for (const ShaderDefineEntry& d : m_manager.defines().entries()) {
        // A null name becomes an empty string, since building a std::string from a null pointer is
        // undefined.
        job.defines.push_back({d.name ? d.name : "", d.hasValue ? d.value : std::string()});
      }
      m_names.insert(name);
      m_familyNames.insert(name);
      m_jobs.push_back(std::move(job));
    }
    return true;
  }

  std::vector<ShaderPackJob>& m_jobs;
  std::ostream& m_err;
  ShaderManager m_manager;
  std::unique_ptr<VariantSweep> m_sweep;
  // Holds the names of all jobs; m_familyNames is the subset that came from families and may be
  // met again without error.
  std::set<std::string> m_names;
  std::set<std::string> m_familyNames;
};

bool buildJob(const std::string& folder, const ShaderPackJob& job, std::vector<uint8_t>& bytes,
              ShaderBuildCache& cache, std::ostream& err) {
  if (job.fullName.size() > kNameMax) {
    err << "shaderpack: line " << job.line << ": the name [" << job.fullName
        << "] is longer than 127\n";
    return false;
  }
  std::vector<uint32_t> body;
  std::string errors;
  if (!buildShaderProgram(folder, job.file, job.defines, body, errors, &cache)) {
    err << errors << "shaderpack: line " << job.line << ": [" << job.fullName << "] not built\n";
    return false;
  }
  // The name decides the shader kind wanted, while the source decides the version token at the
  // start of the body. Comparing them stops a pixel source from being packed under a vertex name.
  const uint32_t wanted =
      job.fullName.compare(0, 2, "vs") == 0 ? platform::kVertexShader20 : platform::kPixelShader20;
  if (body.empty() || body[0] != wanted) {
    err << job.file << "(1): error: [" << job.fullName << "] needs a "
        << (wanted == platform::kVertexShader20 ? "vs_2_0" : "ps_2_0") << " program\n";
    return false;
  }
  bytes = bytesOf(body);
  return true;
}

// Accepts both separators: "a/b/pack.txt" gives "a/b", and a bare "pack.txt" gives an empty
// folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Prints every item, or just the one named by `only` when it isn't null. An item that can't be
// disassembled is noted in the listing and doesn't change the exit code.
int dumpPackage(const std::string& path, const std::string* only, std::ostream& out,
                std::ostream& err) {
  std::string text;
  if (!readText(path, text)) {
    err << "shaderpack: can't read [" << path << "]\n";
    return 1;
  }
  MemoryStream stream;
  if (!text.empty() && stream.write(text.data(), int32_t(text.size())) < 0) return 1;
  // Writing left the position at the end, so the container would find nothing to read without
  // this.
  stream.seekTo(0);
  ResourceContainer container("shader package", 0);
  if (container.read(stream) < 0) {
    err << "shaderpack: [" << path << "] is not a shader package\n";
    return 1;
  }
  bool found = false;
  for (const ContainerItem& item : container.items()) {
    if (only && item.name != *only) continue;
    found = true;
    const int32_t size = item.data->size();
    out << "; " << item.name << " (" << size << " bytes)\n";
    platform::ID3DXBuffer* listing = nullptr;
    // The size is tested first, so the disassembler is called only with at least one whole token
    // and no trailing bytes.
    if (size < 4 || size % 4 != 0 ||
        platform::D3DXDisassembleShader(reinterpret_cast<const uint32_t*>(item.data->buffer()),
                                        uint32_t(size), false, nullptr,
                                        &listing) != platform::D3D_OK ||
        !listing) {
      out << "; not a shader body\n";
      continue;
    }
    // Stops at the terminator if there is one, keeping it out of the output, and never reads past
    // the buffer if there isn't.
    out << std::string(static_cast<const char*>(listing->GetBufferPointer()),
                       strnlen(static_cast<const char*>(listing->GetBufferPointer()),
                               listing->GetBufferSize()));
    listing->Release();
  }
  if (only && !found) {
    err << "shaderpack: no program [" << *only << "] in [" << path << "]\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace shaderpack_tool

bool parseShaderPackManifest(const std::string& text, ShaderPackManifest& manifest,
                             std::ostream& err) {
  shaderpack_tool::ManifestParser parser(manifest, err);
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Counted before the call so that messages number lines from 1. Parsing stops at the first bad
    // line.
    if (!parser.line(++number, line)) return false;
  }
  return true;
}

bool listShaderPackJobs(const ShaderPackManifest& manifest, std::vector<ShaderPackJob>& jobs,
                        std::ostream& err) {
  jobs.clear();
  shaderpack_tool::JobLister lister(jobs, err);
  // Programs go first, so when a family generates a name already taken by a program, the clash is
  // reported against the family's line.
  for (const ShaderPackProgram& p : manifest.programs) {
    if (!lister.program(p)) return false;
  }
  for (const ShaderPackFamily& f : manifest.families) {
    if (!lister.family(f)) return false;
  }
  return true;
}

bool buildShaderPackItems(const std::string& folder, const ShaderPackManifest& manifest,
                          std::vector<ShaderPackItem>& items, std::ostream& err) {
  items.clear();
  std::vector<ShaderPackJob> jobs;
  if (!listShaderPackJobs(manifest, jobs, err)) return false;
  bool ok = true;
  // A fault a family's source has is met again in each of its variants:
  // the first is reported, and the family's other variants are not built.
  std::set<int> failedLines;
  ShaderBuildCache cache;
  for (const ShaderPackJob& job : jobs) {
    if (failedLines.count(job.line)) continue;
    ShaderPackItem item;
    item.fullName = job.fullName;
    if (!shaderpack_tool::buildJob(folder, job, item.body, cache, err)) {
      ok = false;
      failedLines.insert(job.line);
      continue;
    }
    items.push_back(std::move(item));
  }
  return ok;
}

int32_t writeShaderPackage(const std::vector<ShaderPackItem>& items, DataStream& out) {
  // The engine finds a body by bisection over names in byte order.
  std::map<std::string, const ShaderPackItem*> sorted;
  // The map points into `items` rather than copying bodies. std::string compares characters as
  // unsigned bytes, which gives the order needed, and emplace keeps the first of two items with
  // the same name.
  for (const ShaderPackItem& item : items) sorted.emplace(item.fullName, &item);
  FieldWriter w(out);
  // The count comes from the map, not from `items`, so it matches the records that follow even if
  // a duplicate was dropped. Each record is the name, the body size in bytes, then the body.
  w.u32(uint32_t(sorted.size()));
  for (const auto& entry : sorted) {
    const std::vector<uint8_t>& body = entry.second->body;
    w.text16(entry.first).u32(uint32_t(body.size()));
    if (!body.empty()) w.bytes(body.data(), int32_t(body.size()));
  }
  return w.result();
}

// Returns 0 on success, 1 when reading, building or writing fails, and 2 for wrong arguments.
int shaderpackMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // Skips the program name only if there is one, so an argc of 0 gives an empty list instead of a
  // reversed range.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && args[0] == "--dump") {
    if (args.size() != 2 && args.size() != 3) {
      shaderpack_tool::usage(err);
      return 2;
    }
    return shaderpack_tool::dumpPackage(args[1], args.size() == 3 ? &args[2] : nullptr, out, err);
  }
  if (args.size() != 2) {
    shaderpack_tool::usage(err);
    return 2;
  }
  std::string text;
  if (!shaderpack_tool::readText(args[0], text)) {
    err << "shaderpack: can't read [" << args[0] << "]\n";
    return 1;
  }
  ShaderPackManifest manifest;
  if (!parseShaderPackManifest(text, manifest, err)) return 1;
  std::vector<ShaderPackItem> items;
  // Shader files are looked up relative to the manifest's own folder, not the current directory.
  if (!buildShaderPackItems(shaderpack_tool::folderOf(args[0]), manifest, items, err)) return 1;
  MemoryStream package;
  if (writeShaderPackage(items, package) < 0) {
    err << "shaderpack: can't build the package\n";
    return 1;
  }
  createFoldersForFile(args[1]);
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(args[1]);
  if (!file || (package.size() > 0 && file->writeExact(package.buffer(), package.size()) < 0)) {
    err << "shaderpack: can't write [" << args[1] << "]\n";
    return 1;
  }
  out << "shaderpack: " << items.size() << " programs, " << package.size() << " bytes into ["
      << args[1] << "]\n";
  return 0;
}
