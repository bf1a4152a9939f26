/* Times whole requests as processes, the way a web server starts a CGI
 * program: a clean environment, argv[0] of our choosing, the body on stdin
 * and the page to a file. The clock runs from just before the spawn to the
 * child's exit, so this program's own start-up is never measured.
 *
 *   reqtime [-a ARGV0] [-d DIR] [-e NAME=VALUE]... [-i STDIN] [-o STDOUT]
 *           [-j N | -s N] -- PROGRAM [ARG]...
 *
 * -j N starts N copies at once and waits for all; -s N runs N copies one
 * after another. Prints "<nanoseconds> <max RSS in KiB> <exit status>": the
 * time of all copies together, the largest RSS of any copy, and the first
 * non-zero exit status (128 + signal for a killed copy).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void usage(void) {
  fprintf(stderr,
          "usage: reqtime [-a ARGV0] [-d DIR] [-e NAME=VALUE]... [-i STDIN] [-o STDOUT]\n"
          "               [-j N | -s N] -- PROGRAM [ARG]...\n");
  exit(2);
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
  const char* argv0 = NULL;
  const char* dir = NULL;
  const char* in = "/dev/null";
  const char* out = "/dev/null";
  char* env[64];
  int envc = 0;
  int copies = 1;
  int parallel = 0;
  int opt;
  while ((opt = getopt(argc, argv, "+a:d:e:i:o:j:s:")) != -1) {
    switch (opt) {
      case 'a':
        argv0 = optarg;
        break;
      case 'd':
        dir = optarg;
        break;
      case 'e':
        if (envc == 63) usage();
        env[envc++] = optarg;
        break;
      case 'i':
        in = optarg;
        break;
      case 'o':
        out = optarg;
        break;
      case 'j':
        copies = atoi(optarg);
        parallel = 1;
        break;
      case 's':
        copies = atoi(optarg);
        parallel = 0;
        break;
      default:
        usage();
    }
  }
  env[envc] = NULL;
  if (optind >= argc || copies < 1 || copies > 256) usage();
  const char* program = argv[optind];
  char** child_argv = &argv[optind];
  if (argv0 != NULL) child_argv[0] = (char*)argv0;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (dir != NULL) posix_spawn_file_actions_addchdir_np(&actions, dir);

  pid_t pids[256];
  long max_rss = 0;
  int status_out = 0;
  long long start = now_ns();
  for (int k = 0; k < copies; ++k) {
    int err = posix_spawn(&pids[k], program, &actions, NULL, child_argv, env);
    if (err != 0) {
      fprintf(stderr, "reqtime: cannot start %s: %s\n", program, strerror(err));
      return 2;
    }
    if (parallel && k + 1 < copies) continue;
    for (int w = parallel ? 0 : k; w <= k; ++w) {
      int status = 0;
      struct rusage usage;
      while (wait4(pids[w], &status, 0, &usage) < 0) {
        if (errno != EINTR) {
          perror("reqtime: wait4");
          return 2;
        }
      }
      if (usage.ru_maxrss > max_rss) max_rss = usage.ru_maxrss;
      int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (status_out == 0) status_out = code;
    }
  }
  long long elapsed = now_ns() - start;
  printf("%lld %ld %d\n", elapsed, max_rss, status_out);
  return 0;
}
