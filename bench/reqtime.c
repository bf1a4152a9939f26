/* Times whole requests as processes, the way a web server starts a CGI
 * program: a clean environment, argv[0] of our choosing, the body on stdin
 * and the page to a file. The clock runs from just before the spawn to the
 * child's exit, so this program's own start-up is never measured. Linked
 * statically (bench/run builds it so): a small parent, whose own memory does
 * not leak into what its children report.
 *
 *   reqtime [-m] [-a ARGV0] [-d DIR] [-e NAME=VALUE]... [-i STDIN] [-o STDOUT]
 *           [-j N | -s N] -- PROGRAM [ARG]...
 *   reqtime -p N [-a ARGV0] [-A ARGV0] ... -- PROGRAM [ARG]... ::: BASELINE [ARG]...
 *
 * -j N starts N copies at once and waits for all; -s N runs N copies one
 * after another. Prints "<nanoseconds> <max RSS in KiB> <exit status>": the
 * time of all copies together, the largest RSS of any copy, and the first
 * non-zero exit status (128 + signal for a killed copy).
 *
 * -p N runs PROGRAM and BASELINE in turn N times each, one right after the
 * other from this one process (the order within a pair alternating), both
 * with the same options (but -A, the baseline's argv[0] when it is another
 * installation's), and prints one line per pair: "<program ns>
 * <baseline ns> <program status> <baseline status>". Start-up times of a
 * millisecond are measured so without the noise of starting this program
 * for every run, as a web server starts its CGI programs from one process.
 *
 * -m measures memory instead (one copy; its time is then not worth much):
 * the child runs traced, stopped at every system call that can give memory
 * back (munmap, mremap, madvise, brk) and at its exit, and each time its
 * /proc/PID/status is read. Anonymous and file-backed resident memory only
 * shrink through those calls, so the largest values read are their peaks.
 * Prints "<nanoseconds> <VmHWM KiB> <exit status> <peak RssAnon KiB> <peak
 * RssFile KiB> <peak RssShmem KiB>".
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void usage(void) {
  fprintf(stderr,
          "usage: reqtime [-m] [-a ARGV0] [-d DIR] [-e NAME=VALUE]... [-i STDIN] [-o STDOUT]\n"
          "               [-j N | -s N] -- PROGRAM [ARG]...\n"
          "       reqtime -p N [-A ARGV0] [OPTIONS] -- PROGRAM [ARG]... ::: BASELINE [ARG]...\n");
  exit(2);
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Peaks of the traced child, in KiB. */
struct peaks {
  long hwm, anon, file, shmem;
};

static long status_field(const char* text, const char* name) {
  const char* at = strstr(text, name);
  return at != NULL ? strtol(at + strlen(name), NULL, 10) : 0;
}

static void sample(pid_t pid, struct peaks* p) {
  char path[64];
  char text[4096];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return;
  text[got] = '\0';
  long v;
  if ((v = status_field(text, "VmHWM:")) > p->hwm) p->hwm = v;
  if ((v = status_field(text, "RssAnon:")) > p->anon) p->anon = v;
  if ((v = status_field(text, "RssFile:")) > p->file) p->file = v;
  if ((v = status_field(text, "RssShmem:")) > p->shmem) p->shmem = v;
}

/* The child of -m: stops for its tracer, then asks to be stopped at the
 * calls that can give memory back, and becomes the program. */
static void traced_child(const char* program, char** argv, char** env, const char* in,
                         const char* out, const char* dir) {
  int fd = open(in, O_RDONLY);
  if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
  fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
  if (dir != NULL && chdir(dir) != 0) _exit(126);
  if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(126);
  raise(SIGSTOP);
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_munmap, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mremap, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_brk, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
  };
  struct sock_fprog filter = {sizeof code / sizeof code[0], code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    _exit(126);
  }
  execve(program, argv, env);
  _exit(127);
}

static int run_traced(const char* program, char** argv, char** env, const char* in, const char* out,
                      const char* dir, struct peaks* p) {
  pid_t pid = fork();
  if (pid < 0) {
    perror("reqtime: fork");
    exit(2);
  }
  if (pid == 0) traced_child(program, argv, env, in, out, dir);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    fprintf(stderr, "reqtime: the traced child did not stop\n");
    exit(2);
  }
  ptrace(PTRACE_SETOPTIONS, pid, NULL,
         (void*)(long)(PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC |
                       PTRACE_O_EXITKILL));
  int exec_seen = 0;
  int deliver = 0;
  for (;;) {
    ptrace(PTRACE_CONT, pid, NULL, (void*)(long)deliver);
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid) {
      if (errno == EINTR) continue;
      perror("reqtime: waitpid");
      exit(2);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (!WIFSTOPPED(status)) continue;
    int event = status >> 16;
    if (event == PTRACE_EVENT_EXEC) {
      exec_seen = 1;
    } else if (event == PTRACE_EVENT_SECCOMP || event == PTRACE_EVENT_EXIT) {
      if (exec_seen) sample(pid, p);
    } else if (WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status); /* the child's own signal goes on to it */
    }
  }
}

int main(int argc, char** argv) {
  const char* argv0 = NULL;
  const char* base_argv0 = NULL;
  const char* dir = NULL;
  const char* in = "/dev/null";
  const char* out = "/dev/null";
  char* env[64];
  int envc = 0;
  int copies = 1;
  int parallel = 0;
  int memory = 0;
  int pairs = 0;
  int opt;
  while ((opt = getopt(argc, argv, "+mp:a:A:d:e:i:o:j:s:")) != -1) {
    switch (opt) {
      case 'm':
        memory = 1;
        break;
      case 'p':
        pairs = atoi(optarg);
        if (pairs < 1) usage();
        break;
      case 'a':
        argv0 = optarg;
        break;
      case 'A':
        base_argv0 = optarg;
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
  if (optind >= argc || copies < 1 || copies > 256 || (memory && copies != 1)) usage();
  const char* program = argv[optind];
  char** child_argv = &argv[optind];
  if (argv0 != NULL) child_argv[0] = (char*)argv0;

  if (memory) {
    struct peaks p = {0, 0, 0, 0};
    long long start = now_ns();
    int code = run_traced(program, child_argv, env, in, out, dir, &p);
    long long elapsed = now_ns() - start;
    printf("%lld %ld %d %ld %ld %ld\n", elapsed, p.hwm, code, p.anon, p.file, p.shmem);
    return 0;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (dir != NULL) posix_spawn_file_actions_addchdir_np(&actions, dir);

  if (pairs) {
    char** base_argv = NULL;
    for (int k = optind; k < argc; ++k) {
      if (strcmp(argv[k], ":::") == 0) {
        argv[k] = NULL;
        base_argv = &argv[k + 1];
        break;
      }
    }
    if (base_argv == NULL || base_argv[0] == NULL) usage();
    const char* baseline = base_argv[0];
    if (base_argv0 != NULL || argv0 != NULL)
      base_argv[0] = (char*)(base_argv0 ? base_argv0 : argv0);
    for (int r = 0; r < pairs; ++r) {
      long long ns[2];
      int codes[2];
      for (int k = 0; k < 2; ++k) {
        const int which = (r + k) % 2; /* 0: the program, 1: the baseline */
        pid_t pid;
        int status = 0;
        long long start = now_ns();
        int err = posix_spawn(&pid, which ? baseline : program, &actions, NULL,
                              which ? base_argv : child_argv, env);
        if (err != 0) {
          fprintf(stderr, "reqtime: cannot start %s: %s\n", which ? baseline : program,
                  strerror(err));
          return 2;
        }
        while (waitpid(pid, &status, 0) < 0) {
          if (errno != EINTR) {
            perror("reqtime: waitpid");
            return 2;
          }
        }
        ns[which] = now_ns() - start;
        codes[which] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      printf("%lld %lld %d %d\n", ns[0], ns[1], codes[0], codes[1]);
    }
    return 0;
  }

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
