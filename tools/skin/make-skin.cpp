// Draws the recorder's skin into a folder: the window's two backgrounds (BMP, black where the
// window is cut away) and the pictures of its controls, the display panel, the tray icon, the
// recordings list's bell and the About picture (PNG with transparency). Sizes and places follow
// the window's layout: a 526 x 416 window (526 x 208 without the list), the display panel at
// (183, 3), the transport buttons at y 130, the folder row at y 175, the list from y 200.
//
// usage: make-skin <folder>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string g_folder;

struct rgb {
  double r, g, b;
};
constexpr rgb hex(uint32_t v) { return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }

void set(cairo_t* cr, rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, double y0, double y1, rgb top, rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void text(cairo_t* cr, const char* s, double x, double baseline, double size, bool bold, rgb c) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  set(cr, c);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, s);
}

double textWidth(cairo_t* cr, const char* s, double size, bool bold) {
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  return e.x_advance;
}

bool g_failed = false;

// A transparent picture of w x h drawn by `draw`, saved as <name>.png.
void png(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  if (cairo_surface_write_to_png(surface, (g_folder + "/" + name + ".png").c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "make-skin: cannot write %s.png\n", name.c_str());
    g_failed = true;
  }
  cairo_surface_destroy(surface);
}

// An opaque picture on black, saved as a 24-bit <name>.bmp.
void bmp(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  const int rowBytes = (w * 3 + 3) & ~3;
  const uint32_t imageBytes = uint32_t(rowBytes) * uint32_t(h);
  std::vector<uint8_t> file(54 + imageBytes, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  file[26] = 1;
  file[28] = 24;
  put32(34, imageBytes);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {  // bottom row first
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(h - 1 - y) * stride);
    uint8_t* out = file.data() + 54 + size_t(y) * rowBytes;
    for (int x = 0; x < w; ++x) {
      out[3 * x] = uint8_t(row[x]);
      out[3 * x + 1] = uint8_t(row[x] >> 8);
      out[3 * x + 2] = uint8_t(row[x] >> 16);
    }
  }
  cairo_surface_destroy(surface);
  std::ofstream out(g_folder + "/" + name + ".bmp", std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) {
    std::fprintf(stderr, "make-skin: cannot write %s.bmp\n", name.c_str());
    g_failed = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Colours of the white skin

const rgb kBodyTop = hex(0xF4F6F8), kBodyBottom = hex(0xD5DBE2), kEdge = hex(0x8993A0);
const rgb kInk = hex(0x2B3440), kFaded = hex(0xA9B1BA), kAccent = hex(0x2F7FD0), kRed = hex(0xD83A32);
const rgb kScreenTop = hex(0x174A63), kScreenBottom = hex(0x0B2A3A);

// The four looks of a button: up, mouse over, down, disabled.
enum look { Up, Over, Down, Disabled };
const char* kLookNames[] = {"up", "mouseOver", "down", "disabled"};

void buttonFace(cairo_t* cr, double w, double h, double r, look l) {
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, r);
  switch (l) {
    case Up: verticalGradient(cr, 0, h, hex(0xFFFFFF), hex(0xDCE2E8)); break;
    case Over: verticalGradient(cr, 0, h, hex(0xFFFFFF), hex(0xCFE3F7)); break;
    case Down: verticalGradient(cr, 0, h, hex(0xBFC8D2), hex(0xE4E9EE)); break;
    case Disabled: verticalGradient(cr, 0, h, hex(0xEEF0F2), hex(0xE4E7EA)); break;
  }
  cairo_fill_preserve(cr);
  set(cr, l == Over ? kAccent : l == Disabled ? hex(0xC3C9D0) : kEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

rgb glyphColour(look l, rgb normal) { return l == Disabled ? kFaded : l == Over ? kAccent : normal; }

// A 40 x 40 transport button with its glyph.
void transport(const std::string& name, const std::function<void(cairo_t*, look)>& glyph) {
  for (look l : {Up, Over, Down, Disabled})
    png(name + "_" + kLookNames[l], 40, 40, [&](cairo_t* cr) {
      buttonFace(cr, 40, 40, 8, l);
      if (l == Down) cairo_translate(cr, 0.5, 1);
      glyph(cr, l);
    });
}

// A plain wide button (Folder, Setting, List hide) with an optional glyph.
void wideButton(const std::string& name, int w, int h, const std::string& suffix,
                const std::function<void(cairo_t*, look)>& glyph) {
  for (look l : {Up, Over, Down, Disabled})
    png(name + "_" + kLookNames[l] + suffix, w, h, [&](cairo_t* cr) {
      buttonFace(cr, w, h, 5, l);
      if (glyph) glyph(cr, l);
    });
}

void speaker(cairo_t* cr, double x, double y, rgb c) {
  set(cr, c);
  cairo_move_to(cr, x, y + 5);
  cairo_line_to(cr, x + 4, y + 5);
  cairo_line_to(cr, x + 9, y + 1);
  cairo_line_to(cr, x + 9, y + 15);
  cairo_line_to(cr, x + 4, y + 11);
  cairo_line_to(cr, x, y + 11);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void microphone(cairo_t* cr, double x, double y, rgb c) {
  set(cr, c);
  roundedRect(cr, x + 4, y + 1, 6, 9, 3);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.5);
  cairo_arc(cr, x + 7, y + 7, 5.5, 0, M_PI);
  cairo_stroke(cr);
  cairo_move_to(cr, x + 7, y + 12.5);
  cairo_line_to(cr, x + 7, y + 15);
  cairo_stroke(cr);
}

// A slider's thumb (w x h) and track (trackWidth x 6), normal and disabled.
void slider(const std::string& thumbName, const std::string& trackName, int w, int h, int trackWidth,
            const std::string& disabledSuffix) {
  for (bool disabled : {false, true}) {
    if (disabled && disabledSuffix.empty()) break;  // the normal pictures serve
    const std::string suffix = disabled ? disabledSuffix : "";
    png(thumbName + suffix, w, h, [&](cairo_t* cr) {
      roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
      if (disabled)
        verticalGradient(cr, 0, h, hex(0xF0F2F4), hex(0xDDE1E5));
      else
        verticalGradient(cr, 0, h, hex(0xFFFFFF), hex(0xB9C6D4));
      cairo_fill_preserve(cr);
      set(cr, disabled ? hex(0xC3C9D0) : kEdge);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      if (!disabled) {
        set(cr, kAccent);
        cairo_rectangle(cr, w / 2.0 - 1, 4, 2, h - 8);
        cairo_fill(cr);
      }
    });
    png(trackName + suffix, trackWidth, 6, [&](cairo_t* cr) {
      roundedRect(cr, 0.5, 0.5, trackWidth - 1, 5, 2.5);
      set(cr, disabled ? hex(0xE2E6EA) : hex(0xAFBBC8));
      cairo_fill_preserve(cr);
      set(cr, disabled ? hex(0xCCD2D8) : hex(0x7D8A98));
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    });
  }
}

// The window's body: a rounded silver plate, black around it (cut away).
void body(cairo_t* cr, int w, int h, bool withList) {
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 12);
  verticalGradient(cr, 0, 208, kBodyTop, kBodyBottom);
  cairo_fill_preserve(cr);
  set(cr, kEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The control area left of the display, and the transport tray under it.
  roundedRect(cr, 3.5, 24.5, 174, 83, 6);
  set(cr, hex(0xFFFFFF), 0.45);
  cairo_fill_preserve(cr);
  set(cr, hex(0xB7C0CA));
  cairo_stroke(cr);
  roundedRect(cr, 185.5, 109.5, 336, 63, 6);
  set(cr, hex(0xC9D1DA), 0.6);
  cairo_fill_preserve(cr);
  set(cr, hex(0xB7C0CA));
  cairo_stroke(cr);
  if (withList) {
    // The list's frame; the list itself covers its inside.
    roundedRect(cr, 1.5, 198.5, 523, 213, 4);
    set(cr, hex(0xE9EDF1));
    cairo_fill_preserve(cr);
    set(cr, hex(0xB7C0CA));
    cairo_stroke(cr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-skin <folder>\n");
    return 2;
  }
  g_folder = argv[1];

  bmp("background", 526, 416, [](cairo_t* cr) { body(cr, 526, 416, true); });
  bmp("half_background", 526, 208, [](cairo_t* cr) { body(cr, 526, 208, false); });

  // Close and minimize boxes: coloured dots, their sign shown under the pointer.
  for (look l : {Up, Over, Down, Disabled}) {
    for (bool close : {true, false})
      png(std::string(close ? "closeBox_" : "minimizeBox_") + kLookNames[l], 16, 16, [&](cairo_t* cr) {
        cairo_arc(cr, 8, 8, 6.5, 0, 2 * M_PI);
        const rgb fill = l == Disabled ? hex(0xCDD2D8) : close ? kRed : hex(0xE5A823);
        set(cr, l == Down ? rgb{fill.r * 0.75, fill.g * 0.75, fill.b * 0.75} : fill);
        cairo_fill_preserve(cr);
        set(cr, l == Disabled ? hex(0xB5BCC4) : hex(0x7A4A20), 0.6);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (l == Over || l == Down) {
          set(cr, hex(0x4A1E12));
          cairo_set_line_width(cr, 1.5);
          if (close) {
            cairo_move_to(cr, 5.5, 5.5);
            cairo_line_to(cr, 10.5, 10.5);
            cairo_move_to(cr, 10.5, 5.5);
            cairo_line_to(cr, 5.5, 10.5);
          } else {
            cairo_move_to(cr, 4.5, 8);
            cairo_line_to(cr, 11.5, 8);
          }
          cairo_stroke(cr);
        }
      });
  }

  // Volume marks and bars.
  for (look l : {Up, Over, Down})
    png(std::string("playVolumemark_") + kLookNames[l], 20, 16, [&](cairo_t* cr) {
      speaker(cr, 2, 0, glyphColour(l, kInk));
      set(cr, l == Down ? kRed : glyphColour(l, kInk));
      cairo_set_line_width(cr, 1.5);
      if (l == Down) {  // muted
        cairo_move_to(cr, 13, 5);
        cairo_line_to(cr, 19, 11);
        cairo_move_to(cr, 19, 5);
        cairo_line_to(cr, 13, 11);
      } else {
        cairo_arc(cr, 11, 8, 4, -M_PI / 3, M_PI / 3);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 11, 8, 7, -M_PI / 3, M_PI / 3);
      }
      cairo_stroke(cr);
    });
  png("recordVolumemark_up", 20, 16, [](cairo_t* cr) { microphone(cr, 3, 0, kInk); });
  slider("playVolumebarFg", "playVolumebarBg", 10, 16, 145, "Disabled");
  slider("recordVolumebarFg", "recordVolumebarBg", 10, 16, 145, "Disabled");

  // Gain and microphone test toggles: a lamp that lights when on.
  for (const char* name : {"agcButton", "phonetestButton"})
    for (look l : {Up, Over, Down})
      png(std::string(name) + "_" + kLookNames[l], 20, 20, [&](cairo_t* cr) {
        roundedRect(cr, 1.5, 1.5, 17, 17, 4);
        verticalGradient(cr, 0, 20, hex(0xFFFFFF), hex(0xD3DAE2));
        cairo_fill_preserve(cr);
        set(cr, l == Over ? kAccent : kEdge);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_arc(cr, 10, 10, 4.5, 0, 2 * M_PI);
        set(cr, l == Down ? hex(0x38B54A) : hex(0xB5BEC8));
        cairo_fill(cr);
      });

  // The display panel: a dark screen with the product's name in its corner.
  png("lcd_screen", 340, 105, [](cairo_t* cr) {
    roundedRect(cr, 0.5, 0.5, 339, 104, 8);
    set(cr, hex(0x6C7784));
    cairo_fill(cr);
    roundedRect(cr, 3.5, 3.5, 333, 98, 6);
    verticalGradient(cr, 3, 101, kScreenTop, kScreenBottom);
    cairo_fill(cr);
    set(cr, hex(0xFFFFFF), 0.08);
    cairo_rectangle(cr, 8, 62, 324, 1);
    cairo_fill(cr);
  });
  png("logo_tovaCap", 62, 16, [](cairo_t* cr) {
    text(cr, "tova", 1, 13, 13, false, hex(0x9FD4F0));
    text(cr, "CAP", 1 + textWidth(cr, "tova", 13, false), 13, 13, true, hex(0xFFFFFF));
  });

  // The time bar.
  slider("timebar_fg", "timebar_bg", 12, 16, 330, "");

  // The logo button: the maker's name.
  for (bool over : {false, true})
    png(over ? "logo_MouseOver" : "logo", 170, 60, [&](cairo_t* cr) {
      const double size = 34;
      const double w = textWidth(cr, "KAVRO", size, true);
      text(cr, "KAVRO", (170 - w) / 2, 40, size, true, over ? kAccent : hex(0x24466B));
      set(cr, over ? kAccent : hex(0x24466B));
      cairo_rectangle(cr, (170 - w) / 2, 47, w, 2);
      cairo_fill(cr);
    });

  // Transport buttons.
  transport("stop", [](cairo_t* cr, look l) {
    set(cr, glyphColour(l, kInk));
    roundedRect(cr, 13, 13, 14, 14, 2);
    cairo_fill(cr);
  });
  transport("pause", [](cairo_t* cr, look l) {
    set(cr, glyphColour(l, kInk));
    cairo_rectangle(cr, 13, 12, 5, 16);
    cairo_rectangle(cr, 22, 12, 5, 16);
    cairo_fill(cr);
  });
  transport("record", [](cairo_t* cr, look l) {
    set(cr, l == Disabled ? kFaded : kRed);
    cairo_arc(cr, 20, 20, 8, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  transport("play", [](cairo_t* cr, look l) {
    set(cr, glyphColour(l, kInk));
    cairo_move_to(cr, 15, 11);
    cairo_line_to(cr, 29, 20);
    cairo_line_to(cr, 15, 29);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  transport("repeat", [](cairo_t* cr, look l) {
    // A ring with an arrow head; the interval is written in its middle.
    set(cr, glyphColour(l, kInk));
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, 21, 21, 12, -M_PI * 0.35, M_PI * 1.45);
    cairo_stroke(cr);
    const double a = -M_PI * 0.35, x = 21 + 12 * std::cos(a), y = 21 + 12 * std::sin(a);
    cairo_move_to(cr, x + 4, y - 1);
    cairo_line_to(cr, x - 3, y - 4);
    cairo_line_to(cr, x - 1, y + 4);
    cairo_close_path(cr);
    cairo_fill(cr);
  });

  // The folder row, the Setting button and the List hide button.
  wideButton("dir", 380, 22, "", nullptr);
  png("folderIcon", 14, 12, [](cairo_t* cr) {
    set(cr, hex(0xE0A526));
    roundedRect(cr, 0.5, 2.5, 13, 9, 1.5);
    cairo_fill(cr);
    roundedRect(cr, 0.5, 0.5, 6, 4, 1);
    cairo_fill(cr);
  });
  wideButton("setting", 85, 22, "", [](cairo_t* cr, look l) {
    // A small gear left of the text.
    set(cr, glyphColour(l, kInk));
    cairo_save(cr);
    cairo_translate(cr, 12, 11);
    for (int i = 0; i < 8; ++i) {
      cairo_rotate(cr, M_PI / 4);
      cairo_rectangle(cr, -1.2, -7, 2.4, 3);
    }
    cairo_fill(cr);
    cairo_set_line_width(cr, 2.5);
    cairo_arc(cr, 0, 0, 4, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_restore(cr);
  });
  for (bool half : {false, true})
    wideButton("hide", 40, 22, half ? "_half" : "", [half](cairo_t* cr, look l) {
      // Full window: the arrow points up (fold the list away); half window: down.
      set(cr, glyphColour(l, kInk));
      cairo_set_line_width(cr, 2);
      const double tip = half ? 15 : 7, base = half ? 8 : 14;
      cairo_move_to(cr, 13, base);
      cairo_line_to(cr, 20, tip);
      cairo_line_to(cr, 27, base);
      cairo_stroke(cr);
    });

  // The tray icon, the list's bell and the About picture.
  png("taskBarIcon", 32, 32, [](cairo_t* cr) {
    roundedRect(cr, 1, 1, 30, 30, 7);
    verticalGradient(cr, 0, 32, hex(0x2F6FA8), hex(0x17405F));
    cairo_fill(cr);
    cairo_arc(cr, 16, 16, 8, 0, 2 * M_PI);
    set(cr, kRed);
    cairo_fill_preserve(cr);
    set(cr, hex(0xFFFFFF));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  });
  png("bell", 20, 20, [](cairo_t* cr) {
    set(cr, hex(0xE0A526));
    cairo_move_to(cr, 4, 15);
    cairo_curve_to(cr, 6, 12, 5, 4, 10, 3);
    cairo_curve_to(cr, 15, 4, 14, 12, 16, 15);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, 10, 16.5, 2, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  png("KAVRO", 360, 90, [](cairo_t* cr) {
    roundedRect(cr, 0.5, 0.5, 359, 89, 10);
    verticalGradient(cr, 0, 90, hex(0x2F6FA8), hex(0x17405F));
    cairo_fill(cr);
    text(cr, "KAVRO", 24, 52, 40, true, hex(0xFFFFFF));
    text(cr, "tovaCAP call recorder", 26, 76, 16, false, hex(0xCFE3F7));
  });

  return g_failed ? 1 : 0;
}
