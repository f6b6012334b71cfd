// Build-time generator: turns project files into C++ definitions that are
// compiled into the client. Nothing here runs at run time.
//
//   embed text  OUT SYMBOL FILE...         string_view over the files joined
//   embed bytes OUT SYMBOL FILE            span of the file's bytes
//   embed rgba  OUT SYMBOL PNG             shell::RgbaImage decoded from a PNG
//   embed icon-sizes OUT SYMBOL PNG SIZE... span of shell::RgbaImage, the PNG
//                                          scaled down to each square size
//   embed pages OUT SYMBOL KEY=FILE...     shell::PageStore, Brotli-compressed
//   embed png OUT.png PNG SIZE             the PNG scaled down to a square
//                                          SIZE, as a PNG file to install
//
// SYMBOL may be qualified (a::b::NAME); the namespaces are opened for it.
#include <brotli/encode.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& message) {
  std::cerr << "embed: " << message << "\n";
  std::exit(1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Symbol {
  std::vector<std::string> namespaces;
  std::string name;
};

Symbol split_symbol(const std::string& qualified) {
  Symbol s;
  std::size_t start = 0;
  while (true) {
    auto pos = qualified.find("::", start);
    if (pos == std::string::npos) break;
    s.namespaces.push_back(qualified.substr(start, pos - start));
    start = pos + 2;
  }
  s.name = qualified.substr(start);
  return s;
}

void emit_array(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(16) const unsigned char " << name << "[" << (bytes.size() + 1) << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n";
    out << unsigned(static_cast<unsigned char>(bytes[i])) << ",";
  }
  out << "0};\n";
}

class Output {
 public:
  Output(const std::string& path, const Symbol& symbol, const char* includes) : path_(path), symbol_(symbol) {
    body_ << "// Generated at build time. Do not edit.\n" << includes << "\n";
    for (const auto& ns : symbol_.namespaces) body_ << "namespace " << ns << " {\n";
    body_ << "namespace {\n";
  }
  std::ostream& local() { return body_; }
  void finish(const std::string& definition) {
    body_ << "}  // namespace\n" << definition;
    for (std::size_t i = 0; i < symbol_.namespaces.size(); ++i) body_ << "}\n";
    // Write only on change, so that an unchanged input does not rebuild.
    const std::string text = body_.str();
    std::ifstream old(path_, std::ios::binary);
    if (old) {
      std::ostringstream s;
      s << old.rdbuf();
      if (s.str() == text) return;
    }
    // Ninja makes the folders of a rule's outputs and Make does not; the
    // generator makes its own, so the build works under either.
    const auto folder = std::filesystem::path(path_).parent_path();
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) die("cannot create " + folder.string() + ": " + error.message());
    std::ofstream out(path_, std::ios::binary);
    out << text;
    if (!out) die("cannot write " + path_);
  }

 private:
  std::string path_;
  Symbol symbol_;
  std::ostringstream body_;
};

std::string brotli(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    die("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string decode_png_rgba(const std::string& path, unsigned& width, unsigned& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string data = read_file(path);
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) die(path + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) die(path + ": " + image.message);
  width = image.width;
  height = image.height;
  return pixels;
}

// Area-averaging reduction of a square RGBA image to `size` x `size`: each
// target pixel is the mean of the source area it covers, weighted by how
// much of each source pixel falls inside, with colour premultiplied by alpha
// so that transparent pixels lend no colour to the edges.
std::string scale_down(const std::string& rgba, unsigned from, unsigned size) {
  if (size == 0 || size > from) die("icon sizes must be between 1 and the image's size");
  const double step = double(from) / size;
  // One axis at a time: the weights of source samples for each target sample.
  struct Tap {
    unsigned index;
    double weight;
  };
  std::vector<std::vector<Tap>> taps(size);
  for (unsigned t = 0; t < size; ++t) {
    const double lo = t * step, hi = (t + 1) * step;
    for (unsigned i = unsigned(lo); i < from && i < hi; ++i) {
      const double w = std::min<double>(hi, i + 1) - std::max<double>(lo, i);
      if (w > 0) taps[t].push_back({i, w / step});
    }
  }
  std::vector<double> premultiplied(std::size_t(from) * from * 4);
  for (std::size_t p = 0; p < std::size_t(from) * from; ++p) {
    const double a = static_cast<unsigned char>(rgba[p * 4 + 3]) / 255.0;
    for (int c = 0; c < 3; ++c) premultiplied[p * 4 + c] = static_cast<unsigned char>(rgba[p * 4 + c]) * a;
    premultiplied[p * 4 + 3] = a;
  }
  std::vector<double> rows(std::size_t(size) * from * 4, 0.0);  // size wide, from high
  for (unsigned y = 0; y < from; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      for (const auto& tap : taps[x]) {
        for (int c = 0; c < 4; ++c) {
          rows[(std::size_t(y) * size + x) * 4 + c] +=
              premultiplied[(std::size_t(y) * from + tap.index) * 4 + c] * tap.weight;
        }
      }
    }
  }
  std::string out(std::size_t(size) * size * 4, '\0');
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      double px[4] = {0, 0, 0, 0};
      for (const auto& tap : taps[y]) {
        for (int c = 0; c < 4; ++c) px[c] += rows[(std::size_t(tap.index) * size + x) * 4 + c] * tap.weight;
      }
      const double a = px[3];
      auto byte = [](double v) {
        return static_cast<char>(static_cast<unsigned char>(std::clamp(v, 0.0, 255.0) + 0.5));
      };
      for (int c = 0; c < 3; ++c) out[(std::size_t(y) * size + x) * 4 + c] = byte(a > 0 ? px[c] / a : 0);
      out[(std::size_t(y) * size + x) * 4 + 3] = byte(a * 255.0);
    }
  }
  return out;
}

void write_png(const std::string& path, const std::string& rgba, unsigned size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t length = 0;
  if (!png_image_write_get_memory_size(image, length, 0, rgba.data(), 0, nullptr)) die(path + ": " + image.message);
  std::string bytes(length, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &length, 0, rgba.data(), 0, nullptr)) {
    die(path + ": " + image.message);
  }
  bytes.resize(length);
  const auto folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) die("cannot create " + folder.string() + ": " + error.message());
  // Whole or not at all: a build stopped half way must not leave a short
  // file that looks up to date.
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) die("cannot write " + partial);
  }
  std::filesystem::rename(partial, path, error);
  if (error) die("cannot write " + path + ": " + error.message());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) die("usage: embed text|bytes|rgba|icon-sizes|pages|png OUT SYMBOL INPUT...");
  const std::string mode = argv[1], out_path = argv[2];
  if (mode == "png") {
    unsigned w = 0, h = 0;
    const std::string pixels = decode_png_rgba(argv[3], w, h);
    if (w != h) die(std::string(argv[3]) + ": icon sizes need a square image");
    const unsigned size = unsigned(std::stoul(argv[4]));
    write_png(out_path, size == w ? pixels : scale_down(pixels, w, size), size);
    return 0;
  }
  const Symbol symbol = split_symbol(argv[3]);
  const std::string& name = symbol.name;

  if (mode == "text") {
    Output out(out_path, symbol, "#include <string_view>\n");
    std::string joined;
    for (int i = 4; i < argc; ++i) joined += read_file(argv[i]);
    emit_array(out.local(), "data", joined);
    out.finish("extern const std::string_view " + name + ";\nconst std::string_view " + name +
               "(reinterpret_cast<const char*>(data), " + std::to_string(joined.size()) + ");\n");
  } else if (mode == "bytes") {
    Output out(out_path, symbol, "#include <cstdint>\n#include <span>\n");
    const std::string bytes = read_file(argv[4]);
    emit_array(out.local(), "data", bytes);
    out.finish("extern const std::span<const std::uint8_t> " + name + ";\nconst std::span<const std::uint8_t> " + name +
               "(data, " + std::to_string(bytes.size()) + ");\n");
  } else if (mode == "rgba") {
    Output out(out_path, symbol, "#include \"shell/config.h\"\n");
    unsigned w = 0, h = 0;
    const std::string pixels = decode_png_rgba(argv[4], w, h);
    emit_array(out.local(), "data", pixels);
    out.finish("extern const shell::RgbaImage " + name + ";\nconst shell::RgbaImage " + name + "{" + std::to_string(w) +
               ", " + std::to_string(h) + ", {data, " + std::to_string(pixels.size()) + "}};\n");
  } else if (mode == "icon-sizes") {
    Output out(out_path, symbol, "#include <span>\n#include \"shell/config.h\"\n");
    unsigned w = 0, h = 0;
    const std::string pixels = decode_png_rgba(argv[4], w, h);
    if (w != h) die(std::string(argv[4]) + ": icon sizes need a square image");
    std::string table = "const shell::RgbaImage images[] = {\n";
    for (int i = 5; i < argc; ++i) {
      const unsigned size = unsigned(std::stoul(argv[i]));
      const std::string array = "size" + std::to_string(size);
      const std::string scaled = scale_down(pixels, w, size);
      emit_array(out.local(), array, scaled);
      table += "  {" + std::to_string(size) + ", " + std::to_string(size) + ", {" + array + ", " +
               std::to_string(scaled.size()) + "}},\n";
    }
    out.local() << table << "};\n";
    out.finish("extern const std::span<const shell::RgbaImage> " + name +
               ";\nconst std::span<const shell::RgbaImage> " + name + "(images);\n");
  } else if (mode == "pages") {
    Output out(out_path, symbol, "#include \"shell/page_store.h\"\n");
    std::string table = "const shell::StoredPage pages[] = {\n";
    for (int i = 4; i < argc; ++i) {
      const std::string arg = argv[i];
      const auto eq = arg.find('=');
      if (eq == std::string::npos) die("pages take KEY=FILE");
      const std::string plain = read_file(arg.substr(eq + 1));
      const std::string packed = brotli(plain);
      const std::string array = "page" + std::to_string(i);
      emit_array(out.local(), array, packed);
      table += "  {\"" + arg.substr(0, eq) + "\", {" + array + ", " + std::to_string(packed.size()) + "}, " +
               std::to_string(plain.size()) + "},\n";
    }
    out.local() << table << "};\n";
    out.finish("extern const shell::PageStore " + name + ";\nconst shell::PageStore " + name + "(pages);\n");
  } else {
    die("unknown mode " + mode);
  }
  return 0;
}
