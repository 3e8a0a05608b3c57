// Renders the program's SVG icon as a PNG of one size for the icon theme.
//   velmo-render-icon <icon.svg> <size> <output.png>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <icon.svg> <size> <output.png>\n", argv[0]);
    return 2;
  }
  const int size = std::atoi(argv[2]);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = size > 0 ? gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error) : nullptr;
  if (!pixbuf || !gdk_pixbuf_save(pixbuf, argv[3], "png", &error, nullptr)) {
    std::fprintf(stderr, "cannot render %s at %s: %s\n", argv[1], argv[2], error ? error->message : "bad size");
    return 1;
  }
  g_object_unref(pixbuf);
  return 0;
}
