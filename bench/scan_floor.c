/* The scan floor: how fast one pass over a file can go. Maps the file for
 * reading and looks through all of it with memchr for a byte that is not in
 * it. Exits 0 when the byte is absent (the whole file was read), 1 when it
 * is present (the pass stopped early, so the figure would mean nothing), 2
 * when the file cannot be mapped. Linked statically, like the program.
 *
 *   scan_floor FILE [BYTE]      BYTE defaults to 255
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int byte = argc > 2 ? atoi(argv[2]) : 255;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0) return 2;
  const size_t size = (size_t)info.st_size;
  const char* bytes = mmap(NULL, size, PROT_READ, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED) return 2;
  return memchr(bytes, byte, size) != NULL ? 1 : 0;
}
