// Decimal add, multiply and divide through the kit against the same work on
// GMP integers directly. Each benchmark times a batch of kit operations and
// a batch of the GMP baseline in the same run and reports both per-operation
// times and their ratio (kit / GMP) as counters.
//
// Baselines: add and multiply are mpz_add and mpz_mul on fixed-point
// coefficients of one common scale (the cheapest way to add decimals with
// GMP); divide scales the dividend by the power of ten that gives the same
// number of quotient digits as the kit's divide and calls mpz_tdiv_q.

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "m_apm.h"

namespace {

constexpr int kPairs = 64;
constexpr int kBatch = 256;

struct Pair {
  MAPM a, b;
  mpz_t za, zb, scale;  // coefficients at a common scale; 10^k for divide
  int digits;           // the divide precision
};

std::string randomDigits(std::mt19937_64 &g, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s.push_back(static_cast<char>('0' + (i == 0 ? 1 + g() % 9 : g() % 10)));
  if (s.back() == '0') s.back() = '7';
  return s;
}

// Operands of `n` significant digits, half of them after the point.
std::vector<Pair> &pairs(int n) {
  static std::vector<Pair> cache[1024];
  std::vector<Pair> &v = cache[n];
  if (!v.empty()) return v;
  std::mt19937_64 g(42 + n);
  v.resize(kPairs);
  for (Pair &p : v) {
    std::string da = randomDigits(g, n), db = randomDigits(g, n);
    int fa = n / 2, fb = n / 2 + 1;  // different scales for the kit
    p.a = MAPM((da.substr(0, n - fa) + "." + da.substr(n - fa)).c_str());
    p.b = MAPM((db.substr(0, n - fb) + "." + db.substr(n - fb)).c_str());
    mpz_init_set_str(p.za, (da + "0").c_str(), 10);  // both at scale fb
    mpz_init_set_str(p.zb, db.c_str(), 10);
    p.digits = std::max(30, n);
    // Scaling the dividend by 10^(digits + 1) gives about as many quotient
  // digits as the kit's divide keeps.
    unsigned long t = static_cast<unsigned long>(p.digits + 1);
    mpz_init(p.scale);
    mpz_ui_pow_ui(p.scale, 10, t);
  }
  return v;
}

using Clock = std::chrono::steady_clock;

template <class KitOp, class GmpOp>
void compare(benchmark::State &state, KitOp kit, GmpOp gmp) {
  std::vector<Pair> &v = pairs(static_cast<int>(state.range(0)));
  double kitNs = 0, gmpNs = 0;
  long ops = 0;
  MAPM r;
  mpz_t z, tmp;
  mpz_init(z);
  mpz_init(tmp);
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      Pair &p = v[i % kPairs];
      kit(r, p);
      benchmark::DoNotOptimize(r);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      Pair &p = v[i % kPairs];
      gmp(z, tmp, p);
      benchmark::DoNotOptimize(z);
    }
    auto t2 = Clock::now();
    kitNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    gmpNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    ops += kBatch;
  }
  mpz_clear(z);
  mpz_clear(tmp);
  state.counters["kit_ns"] = kitNs / ops;
  state.counters["gmp_ns"] = gmpNs / ops;
  state.counters["ratio"] = gmpNs > 0 ? kitNs / gmpNs : 0;
  state.SetItemsProcessed(ops);
}

void BM_DecimalAdd(benchmark::State &state) {
  compare(
      state, [](MAPM &r, Pair &p) { r = p.a + p.b; },
      [](mpz_t z, mpz_t, Pair &p) { mpz_add(z, p.za, p.zb); });
}

void BM_DecimalMultiply(benchmark::State &state) {
  compare(
      state, [](MAPM &r, Pair &p) { r = p.a * p.b; },
      [](mpz_t z, mpz_t, Pair &p) { mpz_mul(z, p.za, p.zb); });
}

void BM_DecimalDivide(benchmark::State &state) {
  compare(
      state, [](MAPM &r, Pair &p) { r = p.a.divide(p.b, p.digits); },
      [](mpz_t z, mpz_t tmp, Pair &p) {
        mpz_mul(tmp, p.za, p.scale);
        mpz_tdiv_q(z, tmp, p.zb);
      });
}

// Comparison is what the engine does most; the baseline is mpz_cmp.
void BM_DecimalCompare(benchmark::State &state) {
  compare(
      state,
      [](MAPM &, Pair &p) {
        int c = p.a.compare(p.b);
        benchmark::DoNotOptimize(c);
      },
      [](mpz_t, mpz_t, Pair &p) {
        int c = mpz_cmp(p.za, p.zb);
        benchmark::DoNotOptimize(c);
      });
}

BENCHMARK(BM_DecimalAdd)->Arg(18)->Arg(50)->Arg(200);
BENCHMARK(BM_DecimalMultiply)->Arg(18)->Arg(50)->Arg(200);
BENCHMARK(BM_DecimalDivide)->Arg(18)->Arg(50)->Arg(200);
BENCHMARK(BM_DecimalCompare)->Arg(18)->Arg(50)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
