// What an X server shows, for the program tests that run the game in a window under Xvfb: the root
// window of $DISPLAY as the server holds it (the window the game presented to, not a frame the game
// drew for a file), written as an uncompressed 24-bit TGA, top row first.
//   x_screen_grab OUT.tga
// Exit 0 when written, 1 with a one-line reason otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_screen_grab OUT.tga\n");
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x_screen_grab: no X display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  const int width = attributes.width, height = attributes.height;
  XImage* image = width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF
                      ? XGetImage(display, root, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap)
                      : nullptr;
  if (!image) {
    std::fprintf(stderr, "x_screen_grab: the screen could not be read\n");
    XCloseDisplay(display);
    return 1;
  }
  // The masks say where each channel lies in a pixel, whatever the server's depth and order.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    const unsigned long value = (pixel >> shift) & mask;
    return static_cast<unsigned char>(mask ? value * 255 / mask : 0);
  };
  std::vector<unsigned char> file(18 + size_t(width) * size_t(height) * 3);
  file[2] = 2;
  file[12] = static_cast<unsigned char>(width & 0xFF), file[13] = static_cast<unsigned char>(width >> 8);
  file[14] = static_cast<unsigned char>(height & 0xFF), file[15] = static_cast<unsigned char>(height >> 8);
  file[16] = 24;
  file[17] = 0x20;
  unsigned char* out = file.data() + 18;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, out += 3) {
      const unsigned long pixel = XGetPixel(image, x, y);
      out[0] = channel(pixel, image->blue_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->red_mask);
    }
  XDestroyImage(image);
  XCloseDisplay(display);
  FILE* f = std::fopen(argv[1], "wb");
  bool written = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
  if (f) written = std::fclose(f) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "x_screen_grab: %s could not be written\n", argv[1]);
    return 1;
  }
  return 0;
}
