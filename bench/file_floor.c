/* The file floor: the least a request can do with its two files, and no
 * more. It reads the settings file named by argv[0] (the name up to its
 * first dot after the last slash, then ".ini") to its end, opens the record
 * file given as argv[1] for reading and writing, takes the shared lock,
 * asks for its size, reads its header, closes it and writes the floor's
 * fixed page. Linked statically, like the program it is measured against. */
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kPage[] =
    "Content-type: text/html\n\n<HTML>\n<HEAD><TITLE> Member Directory</TITLE></HEAD>\n"
    "<BODY BGCOLOR=\"#ffffff\">\n\n</body></html>";

static char buffer[1 << 16];

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char settings[4096];
  const char* slash = strrchr(argv[0], '/');
  const char* name = slash ? slash + 1 : argv[0];
  const char* dot = strchr(name, '.');
  size_t length = dot ? (size_t)(dot - argv[0]) : strlen(argv[0]);
  if (length + 5 > sizeof settings) return 2;
  memcpy(settings, argv[0], length);
  memcpy(settings + length, ".ini", 5);

  int fd = open(settings, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);

  fd = open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_SH) != 0) return 1;
  struct stat info;
  if (fstat(fd, &info) != 0 || pread(fd, buffer, 512, 0) <= 0) return 1;
  close(fd);
  return write(STDOUT_FILENO, kPage, sizeof kPage - 1) == (ssize_t)(sizeof kPage - 1) ? 0 : 1;
}
