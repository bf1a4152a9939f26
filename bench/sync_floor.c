/* The write floor: how many appends a second one file takes when each is
 * made durable. Appends COUNT lines of SIZE bytes to FILE, each followed by
 * an fdatasync, as an add appends its line and syncs it. Exits 0 when every
 * write and sync went through, 1 otherwise, 2 on bad arguments. Linked
 * statically, like the program.
 *
 *   sync_floor FILE SIZE COUNT
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const long size = atol(argv[2]);
  const long count = atol(argv[3]);
  if (size <= 0 || count <= 0) return 2;
  const int fd = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  char* line = malloc((size_t)size);
  if (line == NULL) return 1;
  memset(line, 'x', (size_t)size);
  line[size - 1] = '\n';
  for (long k = 0; k < count; ++k) {
    if (write(fd, line, (size_t)size) != (ssize_t)size || fdatasync(fd) != 0) return 1;
  }
  return close(fd) == 0 ? 0 : 1;
}
