// Benchmark of the sparse direct solver on systems shaped like the final system of a
// three-body cell (three coupled dense blocks plus short contact rows), with UMFPACK on
// the same matrix as the reference when built as solver_umfpack_compare.
//
//   solver_bench [--interface-last] [ORDER...]   one report per block order
//                                                 (default 400 1000 2000)
//
// BEMHOM_SOLVER_ROW_WORK=W sets the least work of a step (entries of the rows of its pivot
// column) whose row updates are shared between threads (the solver's threshold).
//
// Every measurement runs in a fresh child process (this program re-executed with
// --child), so that the peak resident memory (VmHWM) belongs to one solve only. Both
// solvers may use every core (SolveSparse: BEMHOM_THREADS; UMFPACK: its BLAS), so the
// summary compares wall times, and CPU times (all threads together) beside them.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/offset_array.hpp"
#include "common/threads.hpp"
#include "solution/block_solver.hpp"
#include "solution/sparse_solver.hpp"

#ifdef BEMHOM_HAVE_UMFPACK
#include <suitesparse/umfpack.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------
// The test matrix. Blocks b = 0, 1, 2 of order m own the columns b*m+1 .. (b+1)*m; the
// rows of a block are dense over its own columns and over `shared` columns of each
// neighbouring block (the contact unknowns). By default the unknowns block b shares with
// block b+1 are the first columns of block b+1, so the first rows of block b+1 (whose
// dominant diagonal lies there) are the interface rows; with --interface-last they are the
// last columns of each block instead. Then `kShortRows` contact rows with 3 or 4
// entries, each with an unknown of its own that every row of one body also uses. Values come
// from a hash of (row, column), so the matrix can be streamed again for the residual.

constexpr int kBlocks = 3;
constexpr int kShortRows = 8;

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

double Uniform(std::uint64_t key) {  // in [-1, 1)
  return static_cast<double>(Mix(key) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

double Value(int row, int col, int m) {
  double v = Uniform((static_cast<std::uint64_t>(row) << 32) ^ static_cast<std::uint32_t>(col));
  if (row == col) v += (v < 0 ? -1.0 : 1.0) * (0.6 * m + 8.0);
  return v;
}

struct Shape {
  int m;
  int shared;
  int n;
  bool interfaceLast;
};

bool gInterfaceLast = false;

Shape MakeShape(int m) {
  return {m, m / 20 > 1 ? m / 20 : 1, kBlocks * m + kShortRows, gInterfaceLast};
}

// Contact row h belongs to body h % 3: its own unknown (a corner traction, say) is used by
// every row of that body, and the row couples it with 2 or 3 columns of the body.
int BodyOfShort(int h) { return h % kBlocks; }
int BodyColOfShort(const Shape& s, int h, int t) {
  return BodyOfShort(h) * s.m + 1 +
         static_cast<int>(Mix(2000003ULL * h + t + 17) % static_cast<std::uint64_t>(s.m));
}

// Calls emit(row, col, value) for every entry, row by row.
template <class Emit>
void ForEachEntry(const Shape& s, Emit&& emit) {
  const int m = s.m;
  for (int b = 0; b < kBlocks; ++b) {
    const int lo = b * m + 1;
    const int hi = lo + m - 1;
    const int from = b > 0 ? lo - s.shared : lo;
    const int to = b + 1 < kBlocks && !s.interfaceLast ? hi + s.shared : hi;
    const bool nextLast = b + 1 < kBlocks && s.interfaceLast;
    for (int i = lo; i <= hi; ++i) {
      for (int j = from; j <= to; ++j) emit(i, j, Value(i, j, m));
      if (nextLast) {
        for (int j = hi + m - s.shared + 1; j <= hi + m; ++j) emit(i, j, Value(i, j, m));
      }
      for (int h = 0; h < kShortRows; ++h) {
        const int own = kBlocks * m + 1 + h;
        if (BodyOfShort(h) == b) emit(i, own, Value(i, own, m));
      }
    }
  }
  for (int h = 0; h < kShortRows; ++h) {
    const int row = kBlocks * m + 1 + h;
    emit(row, row, 4.0 + Value(row, row, 0) * 0.5);
    const int others = 2 + h % 2;
    for (int t = 0; t < others; ++t) {
      const int j = BodyColOfShort(s, h, t);
      bool seen = false;
      for (int u = 0; u < t; ++u) seen = seen || BodyColOfShort(s, h, u) == j;
      if (!seen) emit(row, j, Value(row, j, m));
    }
  }
}

double TrueSolution(int i) { return Uniform(0xabcdefULL + static_cast<std::uint64_t>(i)); }

// |A x - b| / (|A| |x| + |b|), infinity norms, streaming the matrix again.
double RelativeResidual(const Shape& s, const double* x, const std::vector<double>& b) {
  std::vector<double> r(static_cast<std::size_t>(s.n), 0.0);
  std::vector<double> rowSum(static_cast<std::size_t>(s.n), 0.0);
  ForEachEntry(s, [&](int i, int j, double v) {
    r[i - 1] += v * x[j - 1];
    rowSum[i - 1] += std::fabs(v);
  });
  double rn = 0, an = 0, xn = 0, bn = 0;
  for (int i = 0; i < s.n; ++i) {
    rn = std::max(rn, std::fabs(r[i] - b[i]));
    an = std::max(an, rowSum[i]);
    xn = std::max(xn, std::fabs(x[i]));
    bn = std::max(bn, std::fabs(b[i]));
  }
  return rn / (an * xn + bn);
}

long ProcStatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::size_t len = std::strlen(key);
  while (std::getline(f, line)) {
    if (line.compare(0, len, key) == 0) return std::atol(line.c_str() + len + 1);
  }
  return -1;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// CPU time of this process: the machine is shared, so the comparison uses CPU seconds,
// which other processes disturb far less than wall time.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The BLAS library this process has mapped (the file libblas.so.3 resolved to), and
// OpenBLAS's own description of its build and kernels when it is OpenBLAS. (Only the
// UMFPACK comparison reports it.)
[[maybe_unused]] std::string BlasInUse() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::string path = "none";
  while (std::getline(maps, line)) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash);
    const std::string base = file.substr(file.rfind('/') + 1);
    if (base.rfind("libblas", 0) == 0 || base.rfind("libopenblas", 0) == 0) {
      path = file;
      break;
    }
  }
  using Text = char* (*)();
  if (auto config = reinterpret_cast<Text>(dlsym(RTLD_DEFAULT, "openblas_get_config"))) {
    path += std::string(" (") + config();
    if (auto core = reinterpret_cast<Text>(dlsym(RTLD_DEFAULT, "openblas_get_corename"))) {
      path += std::string(", kernels ") + core();
    }
    path += ")";
  }
  for (char& c : path) {
    if (c == ' ') c = '_';
  }
  return path;
}

// ---------------------------------------------------------------------------------------
// Child runs: print one line "key=value ..." on stdout.

int ChildSparse(int m) {
  // BEMHOM_SOLVER_ROW_WORK: the least work (entries of the rows of the pivot column) of
  // an elimination step whose row updates are shared between threads, for measuring it.
  if (const char* work = std::getenv("BEMHOM_SOLVER_ROW_WORK"); work != nullptr && *work != '\0') {
    bemhom::sparse_solver_checks::parallelRowWork = std::atoll(work);
  }
  const Shape s = MakeShape(m);
  long long z = 0;
  ForEachEntry(s, [&](int, int, double) { ++z; });
  const long rss0 = ProcStatusKb("VmRSS:");
  const long long cap = 20 * z;
  bemhom::ZeroedBuffer<double> a, piv, rhs;
  bemhom::ZeroedBuffer<int> rowArr, colArr, work;
  a.allocate(cap);
  rowArr.allocate(cap);
  colArr.allocate(cap);
  piv.allocate(s.n);
  rhs.allocate(s.n);
  work.allocate(11LL * s.n);
  long long k = 0;
  std::vector<double> b(static_cast<std::size_t>(s.n), 0.0);
  ForEachEntry(s, [&](int i, int j, double v) {
    a.data()[k] = v;
    rowArr.data()[k] = i;
    colArr.data()[k] = j;
    ++k;
    b[i - 1] += v * TrueSolution(j);
  });
  for (int i = 0; i < s.n; ++i) rhs.data()[i] = b[i];
  const long rss1 = ProcStatusKb("VmRSS:");
  double aflag[8] = {};
  int iflag[10] = {};
  int ifail = 0;
  int zz = static_cast<int>(z);
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  bemhom::SolveSparse(s.n, zz, a.data(), colArr.data(), static_cast<int>(cap), rowArr.data(),
                      static_cast<int>(cap), piv.data(), work.data(), s.n, aflag, iflag,
                      rhs.data(), ifail);
  const auto t1 = std::chrono::steady_clock::now();
  const double c1 = CpuSeconds();
  const long hwm = ProcStatusKb("VmHWM:");
  const double res = ifail == 0 ? RelativeResidual(s, rhs.data(), b) : -1.0;
  double err = 0.0;
  for (int i = 0; i < s.n; ++i) err = std::max(err, std::fabs(rhs.data()[i] - TrueSolution(i + 1)));
  std::printf(
      "n=%d z=%lld ifail=%d time=%.4f wall=%.4f residual=%.3e error=%.3e peak_stored=%d "
      "compress_rows=%d compress_cols=%d growth=%.4g min_pivot=%.4g rss_input_kb=%ld "
      "hwm_solve_kb=%ld threads=%d\n",
      s.n, z, ifail, c1 - c0, Seconds(t0, t1), res, err, iflag[7], iflag[5], iflag[6], aflag[4], aflag[7],
      rss1 - rss0, hwm - rss0, bemhom::ThreadCount());
  return 0;
}

extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);

// The block solver (BEMHOM_SOLVER=blocks) on the same matrix, on BEMHOM_THREADS threads.
int ChildBlocks(int m) {
  const Shape s = MakeShape(m);
  std::vector<int> ti, tj;
  std::vector<double> tx;
  std::vector<double> b(static_cast<std::size_t>(s.n), 0.0);
  const long rss0 = ProcStatusKb("VmRSS:");
  ForEachEntry(s, [&](int i, int j, double v) {
    ti.push_back(i);
    tj.push_back(j);
    tx.push_back(v);
    b[i - 1] += v * TrueSolution(j);
  });
  bemhom::SetBlasThreads(bemhom::ThreadCount());
  std::vector<double> x = b;
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  bemhom::BlockFactors f;
  bemhom::BlockSolverFailure failure;
  const bool ok = f.Factorise(s.n, static_cast<long long>(tx.size()), tx.data(), ti.data(), tj.data(), failure);
  if (ok) f.Solve(x.data());
  const auto t1 = std::chrono::steady_clock::now();
  const double c1 = CpuSeconds();
  const long hwm = ProcStatusKb("VmHWM:");
  const double res = ok ? RelativeResidual(s, x.data(), b) : -1.0;
  double err = 0.0;
  for (int i = 0; i < s.n; ++i) err = std::max(err, std::fabs(x[i] - TrueSolution(i + 1)));
  const bemhom::BlockSolverFigures& g = f.figures();
  std::printf("n=%d z=%zu ok=%d time=%.4f wall=%.4f residual=%.3e error=%.3e coupled=%d analysis=%.4f blocks=%.4f "
              "coupled_factor=%.4f hwm_solve_kb=%ld threads=%d\n",
              s.n, tx.size(), ok ? 1 : 0, c1 - c0, Seconds(t0, t1), res, err, g.coupled, g.analysisSeconds,
              g.blockSeconds, g.coupledSeconds, hwm - rss0, bemhom::BlasThreads());
  return 0;
}

// LAPACK dgetrf on the three diagonal blocks alone (m x m each), the reference the block
// solver is measured against.
int ChildDgetrf(int m) {
  bemhom::SetBlasThreads(bemhom::ThreadCount());
  std::vector<std::vector<double>> blocks(kBlocks, std::vector<double>(static_cast<std::size_t>(m) * m));
  for (int b = 0; b < kBlocks; ++b)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i)
        blocks[b][static_cast<std::size_t>(j) * m + i] = Value(b * m + i + 1, b * m + j + 1, m);
  std::vector<int> piv(static_cast<std::size_t>(m));
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  int info = 0;
  for (int b = 0; b < kBlocks; ++b) dgetrf_(&m, &m, blocks[b].data(), &m, piv.data(), &info);
  const auto t1 = std::chrono::steady_clock::now();
  const double c1 = CpuSeconds();
  std::printf("m=%d info=%d time=%.4f wall=%.4f threads=%d\n", m, info, c1 - c0, Seconds(t0, t1), bemhom::BlasThreads());
  return 0;
}

#ifdef BEMHOM_HAVE_UMFPACK
int ChildUmfpack(int m) {
  const Shape s = MakeShape(m);
  std::vector<int> ti, tj;
  std::vector<double> tx;
  std::vector<double> b(static_cast<std::size_t>(s.n), 0.0);
  const long rss0 = ProcStatusKb("VmRSS:");
  ForEachEntry(s, [&](int i, int j, double v) {
    ti.push_back(i - 1);
    tj.push_back(j - 1);
    tx.push_back(v);
    b[i - 1] += v * TrueSolution(j);
  });
  const int n = s.n;
  const int nz = static_cast<int>(tx.size());
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<int> ap(static_cast<std::size_t>(n) + 1), ai(static_cast<std::size_t>(nz));
  std::vector<double> ax(static_cast<std::size_t>(nz));
  int status = umfpack_di_triplet_to_col(n, n, nz, ti.data(), tj.data(), tx.data(), ap.data(),
                                         ai.data(), ax.data(), nullptr);
  void* symbolic = nullptr;
  void* numeric = nullptr;
  if (status == UMFPACK_OK)
    status = umfpack_di_symbolic(n, n, ap.data(), ai.data(), ax.data(), &symbolic, nullptr, nullptr);
  if (status == UMFPACK_OK)
    status = umfpack_di_numeric(ap.data(), ai.data(), ax.data(), symbolic, &numeric, nullptr, nullptr);
  if (status == UMFPACK_OK)
    status = umfpack_di_solve(UMFPACK_A, ap.data(), ai.data(), ax.data(), x.data(), b.data(),
                              numeric, nullptr, nullptr);
  const auto t1 = std::chrono::steady_clock::now();
  const double c1 = CpuSeconds();
  const long hwm = ProcStatusKb("VmHWM:");
  if (symbolic) umfpack_di_free_symbolic(&symbolic);
  if (numeric) umfpack_di_free_numeric(&numeric);
  const double res = status == UMFPACK_OK ? RelativeResidual(s, x.data(), b) : -1.0;
  double err = 0.0;
  for (int i = 0; i < n; ++i) err = std::max(err, std::fabs(x[i] - TrueSolution(i + 1)));
  std::printf("n=%d z=%d status=%d time=%.4f wall=%.4f residual=%.3e error=%.3e hwm_solve_kb=%ld blas=%s\n",
              n, nz, status, c1 - c0, Seconds(t0, t1), res, err, hwm - rss0, BlasInUse().c_str());
  return 0;
}
#endif

// ---------------------------------------------------------------------------------------
// Parent: one child per measurement, figures gathered into one table.

std::string RunChild(const char* self, const char* what, int m) {
  int fd[2];
  if (pipe(fd) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    const std::string order = std::to_string(m);
    execl(self, self, "--child", what, order.c_str(), gInterfaceLast ? "--interface-last" : "",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  char buf[512];
  ssize_t got;
  while ((got = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(got));
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return out;
}

double Field(const std::string& line, const std::string& key) {
  std::size_t p = 0;
  while ((p = line.find(key + "=", p)) != std::string::npos) {
    if (p == 0 || line[p - 1] == ' ') return std::atof(line.c_str() + p + key.size() + 1);
    ++p;
  }
  return std::nan("");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
    const int m = std::atoi(argv[3]);
    gInterfaceLast = argc >= 5 && std::strcmp(argv[4], "--interface-last") == 0;
    if (std::strcmp(argv[2], "sparse") == 0) return ChildSparse(m);
    if (std::strcmp(argv[2], "blocks") == 0) return ChildBlocks(m);
    if (std::strcmp(argv[2], "dgetrf") == 0) return ChildDgetrf(m);
#ifdef BEMHOM_HAVE_UMFPACK
    if (std::strcmp(argv[2], "umfpack") == 0) return ChildUmfpack(m);
#endif
    return 2;
  }
  std::vector<int> orders;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--interface-last") == 0) {
      gInterfaceLast = true;
    } else {
      // An order is a whole number from 20 to 20000 (the blocks share m/20 columns).
      char* end = nullptr;
      const long m = std::strtol(argv[k], &end, 10);
      if (end == argv[k] || *end != '\0' || m < 20 || m > 20000) {
        std::fprintf(stderr, "Usage: solver_bench [--interface-last] [ORDER...]  (orders from 20 to 20000; '%s' is not one)\n",
                     argv[k]);
        return 1;
      }
      orders.push_back(static_cast<int>(m));
    }
  }
  if (orders.empty()) orders = {400, 1000, 2000};
  const char* self = "/proc/self/exe";
  std::printf(
      "Three coupled dense blocks of order m (shared columns m/20 per side, interface rows %s "
      "of each block) + %d short rows\n",
      gInterfaceLast ? "last" : "first", kShortRows);
  std::printf("Cores (nproc): %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
  for (int m : orders) {
    const std::string bl = RunChild(self, "blocks", m);
    std::printf("m=%d blocks:      %s", m, bl.c_str());
    const std::string dg = RunChild(self, "dgetrf", m);
    std::printf("m=%d dgetrf x3:   %s", m, dg.c_str());
    if (std::getenv("BEMHOM_BENCH_NO_SPARSE") != nullptr) {
      std::printf("m=%d summary: blocks %.3f s wall = %.2f x dgetrf on the three blocks (%.3f s)\n", m, Field(bl, "wall"),
                  Field(bl, "wall") / Field(dg, "wall"), Field(dg, "wall"));
#ifdef BEMHOM_HAVE_UMFPACK
      const std::string um = RunChild(self, "umfpack", m);
      std::printf("m=%d UMFPACK:     %s", m, um.c_str());
      std::printf("m=%d summary: UMFPACK %.3f s wall = %.2f x blocks\n", m, Field(um, "wall"), Field(um, "wall") / Field(bl, "wall"));
#endif
      std::fflush(stdout);
      continue;
    }
    std::printf("m=%d summary: blocks %.3f s wall = %.2f x dgetrf on the three blocks (%.3f s)\n", m, Field(bl, "wall"),
                Field(bl, "wall") / Field(dg, "wall"), Field(dg, "wall"));
    const std::string sp = RunChild(self, "sparse", m);
    std::printf("m=%d SolveSparse: %s", m, sp.c_str());
#ifdef BEMHOM_HAVE_UMFPACK
    const std::string um = RunChild(self, "umfpack", m);
    std::printf("m=%d UMFPACK:     %s", m, um.c_str());
    const double ts = Field(sp, "time");
    const double tu = Field(um, "time");
    const double stored = Field(sp, "peak_stored");
    const double hwm = Field(sp, "hwm_solve_kb");
    const double ws = Field(sp, "wall");
    const double wu = Field(um, "wall");
    std::printf(
        "m=%d summary: N=%d  wall time: SolveSparse %.3f s (%d threads)  UMFPACK %.3f s  ratio %.2f;  "
        "CPU time: SolveSparse %.3f s (residual %.2e)  UMFPACK %.3f s (residual %.2e)  ratio %.2f;  "
        "SolveSparse peak RSS %.1f MB = %.2f x the %.1f MB of its %g stored "
        "entries (16 bytes each)  UMFPACK peak RSS %.1f MB;  UMFPACK / blocks (wall) %.2f\n",
        m, static_cast<int>(Field(sp, "n")), ws, static_cast<int>(Field(sp, "threads")), wu, ws / wu,
        ts, Field(sp, "residual"), tu, Field(um, "residual"), ts / tu, hwm / 1024.0,
        hwm * 1024.0 / (16.0 * stored), 16.0 * stored / 1048576.0, stored,
        Field(um, "hwm_solve_kb") / 1024.0, wu / Field(bl, "wall"));
#else
    const double stored = Field(sp, "peak_stored");
    const double hwm = Field(sp, "hwm_solve_kb");
    std::printf("m=%d summary: SolveSparse %.3f s, residual %.2e, peak RSS %.1f MB = %.2f x stored\n",
                m, Field(sp, "time"), Field(sp, "residual"), hwm / 1024.0,
                hwm * 1024.0 / (16.0 * stored));
#endif
    std::fflush(stdout);
  }
  return 0;
}
