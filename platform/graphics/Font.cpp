#include "platform/graphics/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <mutex>
#include <strings.h>
#include <tuple>
#include <unordered_map>

#include "platform/graphics/FontTable.h"

namespace graphics {

namespace {

// One face at one size with its glyph cache; shared by every Font that resolves to it.
struct SizedFace {
  FT_Face face = nullptr;
  std::string family;
  std::string postScriptName;
  std::string file;
  int faceIndex = 0;
  int ascent = 0;
  int descent = 0;
  std::unordered_map<uint32_t, Glyph> glyphs;
};

struct FaceMatch {
  std::string file;
  int index = 0;
};

// FreeType and fontconfig state of the process. FreeType faces are not thread-safe, so every
// call into either library, and every cache, is guarded by the one mutex.
class Engine {
 public:
  static Engine& instance() {
    static Engine* engine = new Engine;  // lives until the process ends, like the fonts
    return *engine;
  }

  std::recursive_mutex mutex;

  std::shared_ptr<Font::Instance> named(std::string_view name, float size);
  std::shared_ptr<Font::Instance> fallback(Font::Instance& base, char32_t character);
  const Glyph& glyph(SizedFace& face, uint32_t index);

 private:
  Engine() {
    FT_Init_FreeType(&m_library);
    m_config = FcInitLoadConfigAndFonts();
  }

  std::optional<FaceMatch> matchFamily(std::string_view family);
  std::optional<FaceMatch> matchPostScriptName(std::string_view name);
  std::optional<FaceMatch> matchCharacter(char32_t character);
  std::shared_ptr<SizedFace> sizedFace(const FaceMatch& match, float size);
  static std::optional<FaceMatch> faceOf(FcPattern* pattern);

  FT_Library m_library = nullptr;
  FcConfig* m_config = nullptr;
  std::map<std::tuple<std::string, int, long>, std::shared_ptr<SizedFace>> m_faces;
  std::map<std::pair<std::string, float>, std::shared_ptr<Font::Instance>> m_fonts;
};

}  // namespace

struct Font::Instance {
  std::string name;
  float size = 0;
  std::shared_ptr<SizedFace> face;
  // Fallback per character; a null entry remembers that no installed face has it.
  std::unordered_map<char32_t, std::shared_ptr<Instance>> fallbacks;
};

namespace {

std::optional<FaceMatch> Engine::faceOf(FcPattern* pattern) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  return FaceMatch{reinterpret_cast<const char*>(file), index};
}

std::optional<FaceMatch> Engine::matchFamily(std::string_view family) {
  const std::string wanted(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
  FcConfigSubstitute(m_config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(m_config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  // fontconfig always answers with its best guess; only a face of the family itself counts.
  std::optional<FaceMatch> found;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (strcasecmp(reinterpret_cast<const char*>(name), wanted.c_str()) == 0) {
      found = faceOf(match);
      break;
    }
  FcPatternDestroy(match);
  return found;
}

std::optional<FaceMatch> Engine::matchPostScriptName(std::string_view name) {
  const std::string wanted(name);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(wanted.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(m_config, pattern, objects);
  std::optional<FaceMatch> found;
  if (set && set->nfont > 0) found = faceOf(set->fonts[0]);
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

std::optional<FaceMatch> Engine::matchCharacter(char32_t character) {
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, character);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddBool(pattern, FC_COLOR, FcFalse);  // colour glyphs have no one-bit form
  FcConfigSubstitute(m_config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(m_config, pattern, &result);
  FcPatternDestroy(pattern);
  FcCharSetDestroy(wanted);
  if (!match) return std::nullopt;
  std::optional<FaceMatch> found;
  FcCharSet* has = nullptr;
  if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, character))
    found = faceOf(match);
  FcPatternDestroy(match);
  return found;
}

std::shared_ptr<SizedFace> Engine::sizedFace(const FaceMatch& match, float size) {
  const long size26 = std::lround(size * 64);
  const auto key = std::make_tuple(match.file, match.index, size26);
  if (auto it = m_faces.find(key); it != m_faces.end()) return it->second;

  FT_Face face = nullptr;
  if (FT_New_Face(m_library, match.file.c_str(), match.index, &face) != 0) return nullptr;
  // 72 dots per inch: a point is a pixel. For a size that one of the face's bitmap strikes
  // has, FreeType selects that strike and loads its glyphs in place of the outlines.
  if (FT_Set_Char_Size(face, 0, size26, 72, 72) != 0) {
    if (face->num_fixed_sizes == 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    int best = 0;  // a face of strikes only: the nearest strike
    for (int i = 1; i < face->num_fixed_sizes; ++i)
      if (std::labs(face->available_sizes[i].y_ppem - size26) <
          std::labs(face->available_sizes[best].y_ppem - size26))
        best = i;
    FT_Select_Size(face, best);
  }
  auto sized = std::make_shared<SizedFace>();
  sized->face = face;
  sized->family = face->family_name ? face->family_name : "";
  const char* ps = FT_Get_Postscript_Name(face);
  sized->postScriptName = ps ? ps : "";
  sized->file = match.file;
  sized->faceIndex = match.index;
  sized->ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  sized->descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  m_faces.emplace(key, sized);
  return sized;
}

std::shared_ptr<Font::Instance> Engine::named(std::string_view name, float size) {
  const auto key = std::make_pair(std::string(name), size);
  if (auto it = m_fonts.find(key); it != m_fonts.end()) return it->second;
  std::optional<FaceMatch> match;
  if (auto family = substituteFamily(name))
    match = matchFamily(*family);
  else if (!(match = matchFamily(name)))
    match = matchPostScriptName(name);
  if (!match || size <= 0) return nullptr;
  auto face = sizedFace(*match, size);
  if (!face) return nullptr;
  auto instance = std::make_shared<Font::Instance>();
  instance->name = key.first;
  instance->size = size;
  instance->face = std::move(face);
  m_fonts.emplace(key, instance);
  return instance;
}

std::shared_ptr<Font::Instance> Engine::fallback(Font::Instance& base, char32_t character) {
  auto& fallbacks = base.fallbacks;
  if (auto it = fallbacks.find(character); it != fallbacks.end()) return it->second;
  std::shared_ptr<Font::Instance> found;
  if (auto match = matchCharacter(character)) {
    if (auto face = sizedFace(*match, base.size)) {
      found = std::make_shared<Font::Instance>();
      found->name = face->family;
      found->size = base.size;
      found->face = std::move(face);
    }
  }
  fallbacks.emplace(character, found);
  return found;
}

const Glyph& Engine::glyph(SizedFace& sized, uint32_t index) {
  if (auto it = sized.glyphs.find(index); it != sized.glyphs.end()) return it->second;
  Glyph glyph;
  FT_Face face = sized.face;
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) == 0) {
    FT_GlyphSlot slot = face->glyph;
    glyph.fromStrike = slot->format == FT_GLYPH_FORMAT_BITMAP;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (glyph.fromStrike || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bitmap = slot->bitmap;
      glyph.left = slot->bitmap_left;
      glyph.top = slot->bitmap_top;
      glyph.width = static_cast<int>(bitmap.width);
      glyph.rows = static_cast<int>(bitmap.rows);
      glyph.ink.assign(static_cast<std::size_t>(glyph.width) * glyph.rows, 0);
      for (int row = 0; row < glyph.rows; ++row) {
        const unsigned char* line = bitmap.buffer + row * bitmap.pitch;
        for (int column = 0; column < glyph.width; ++column) {
          bool ink = false;
          switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO: ink = (line[column / 8] >> (7 - column % 8)) & 1; break;
            // A strike stored in grey levels: no blending, just a threshold.
            case FT_PIXEL_MODE_GRAY: ink = line[column] >= 128; break;
            case FT_PIXEL_MODE_BGRA: {
              const unsigned char* p = line + column * 4;
              ink = p[3] >= 128 && (p[0] + p[1] + p[2]) < 3 * 128;
              break;
            }
            default: ink = false; break;
          }
          glyph.ink[row * glyph.width + column] = ink;
        }
      }
    }
  }
  return sized.glyphs.emplace(index, std::move(glyph)).first->second;
}

}  // namespace

std::optional<Font> Font::named(std::string_view name, float size) {
  Engine& engine = Engine::instance();
  std::lock_guard lock(engine.mutex);
  if (auto instance = engine.named(name, size)) return Font(std::move(instance));
  return std::nullopt;
}

const std::string& Font::name() const { return m_instance->name; }
float Font::pointSize() const { return m_instance->size; }
const std::string& Font::family() const { return m_instance->face->family; }
const std::string& Font::postScriptName() const { return m_instance->face->postScriptName; }
const std::string& Font::file() const { return m_instance->face->file; }
int Font::faceIndex() const { return m_instance->face->faceIndex; }
int Font::ascent() const { return m_instance->face->ascent; }
int Font::descent() const { return m_instance->face->descent; }

uint32_t Font::glyphIndex(char32_t character) const {
  std::lock_guard lock(Engine::instance().mutex);
  return FT_Get_Char_Index(m_instance->face->face, character);
}

const Glyph& Font::glyph(uint32_t glyphIndex) const {
  Engine& engine = Engine::instance();
  std::lock_guard lock(engine.mutex);
  return engine.glyph(*m_instance->face, glyphIndex);
}

std::optional<Font> Font::fallbackFor(char32_t character) const {
  Engine& engine = Engine::instance();
  std::lock_guard lock(engine.mutex);
  if (auto instance = engine.fallback(*m_instance, character)) return Font(std::move(instance));
  return std::nullopt;
}

}  // namespace graphics
