/*
 * pairs RUNS A-COMMAND -- B-COMMAND: runs A and B in turn, A B A B ..., each
 * as a whole process with its output on /dev/null, and prints the
 * median wall time of each, the median of the pairs' ratios A/B and each one's
 * largest peak resident set. A ratio taken pair by pair holds when the
 * machine's speed drifts during the run.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Forked rather than spawned, from a small static parent: a child's peak
 * resident set counts what it shared with the parent before exec, so the
 * parent's own size is the floor of every peak this prints. */
static double run(char **argv, long *peak_kib)
{
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        fprintf(stderr, "pairs: could not run %s\n", argv[0]);
        exit(2);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (usage.ru_maxrss > *peak_kib)
        *peak_kib = usage.ru_maxrss;
    return (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double median(double *values, int n)
{
    qsort(values, (size_t)n, sizeof *values, by_value);
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char **argv)
{
    int split = 2;
    while (split < argc && strcmp(argv[split], "--") != 0)
        split++;
    const int runs = argc > 1 ? atoi(argv[1]) : 0;
    if (runs < 1 || split == 2 || split + 1 >= argc) {
        fprintf(stderr, "usage: pairs RUNS A-COMMAND... -- B-COMMAND...\n");
        return 2;
    }
    argv[split] = NULL;
    char **a = argv + 2, **b = argv + split + 1;
    double *ta = calloc((size_t)runs, sizeof *ta), *tb = calloc((size_t)runs, sizeof *tb);
    double *ratio = calloc((size_t)runs, sizeof *ratio);
    long peak_a = 0, peak_b = 0;
    run(a, &peak_a); /* warm-up, not counted */
    run(b, &peak_b);
    for (int i = 0; i < runs; i++) {
        ta[i] = run(a, &peak_a);
        tb[i] = run(b, &peak_b);
        ratio[i] = ta[i] / tb[i];
    }
    printf("a_median_s=%.6f b_median_s=%.6f ratio=%.3f a_peak_kib=%ld b_peak_kib=%ld\n", median(ta, runs),
           median(tb, runs), median(ratio, runs), peak_a, peak_b);
    return 0;
}
