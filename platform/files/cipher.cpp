#include "platform/files/cipher.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/files/crypto.h"
#include "platform/files/driver.h"
#include "platform/threads/per_thread.h"

namespace kest::files::detail {

namespace {

constexpr int P = kCipherPageSize;
constexpr int kBody = P - kCipherReserve;  // the enciphered part of a page
constexpr int kNonce = 12, kTag = 16, kCheck = 8, kSalt = 16;
constexpr int kNonceAt = kBody, kTagAt = kNonceAt + kNonce, kCheckAt = kTagAt + kTag, kSaltAt = kCheckAt + kCheck,
              kRoundsAt = kSaltAt + kSalt;
static_assert(kRoundsAt + 4 == P);
constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

enum Mode { kUnknown, kPlain, kCiphered };

// The trailer's last word: the form of the page in its high byte, the
// PBKDF2 rounds below it. Pages of the older form (0) bind a journal's
// image to no page and take each page's own salt and password; those of
// the current form (1) must carry the salt and key check of their file's
// first page, and a journal's image is bound to the page it restores.
constexpr int kOlderForm = 0, kForm = 1;
struct Word {
  int form = 0;
  int rounds = 0;
  bool ours = false;
};

struct Keys {
  std::array<unsigned char, 32> key{};
  std::array<unsigned char, kCheck> check{};
  bool ok = false;
};

// ------------------------------------------------------------------ registry

// Which file a page belongs to: its first page's salt and key check, and
// the form its pages are in.
struct Identity {
  bool known = false;
  int form = kForm;
  std::array<unsigned char, kSalt> salt{};
  std::array<unsigned char, kCheck> check{};
};

struct Entry {
  std::vector<std::string> passwords;  // the current one first
  std::atomic<int> mode{kUnknown};     // as a database file of ours last found it
  // The database's own salt, once a file of it met it: its journals use
  // it too, so a transaction costs no derivation of its own.
  bool has_salt = false;
  std::array<unsigned char, 16> salt{};
  // Which of the passwords the database is under, once a file of it read
  // its first page (-1 not known yet): its journals are written under it.
  int writer = -1;
  // The form of its pages, as its first page was last read: its journals'
  // images are written in it.
  int form = kForm;
};
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Entry>> entries;
};
Registry& TheRegistry() {
  static Registry* r = new Registry;  // files may still close at exit
  return *r;
}
std::atomic<std::uint64_t> g_generation{1};
std::atomic<int> g_new_form{kForm};

std::shared_ptr<Entry> Find(const std::string& database) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.entries.find(database);
  return it == r.entries.end() ? nullptr : it->second;
}

// ------------------------------------------------------------------ keys

// Derivations are slow on purpose and a station opens the same files over
// and over: they are kept under a digest of what went in, never under the
// password itself.
struct KeyCache {
  std::mutex mutex;
  std::map<std::string, Keys> keys;
};
KeyCache& TheKeyCache() {
  static KeyCache* c = new KeyCache;
  return *c;
}

Keys Derive(const std::string& password, const unsigned char* salt, int rounds) {
  const std::string cacheKey =
      DerivationKey(password, std::string_view(reinterpret_cast<const char*>(salt), kSalt), rounds);
  KeyCache& cache = TheKeyCache();
  if (!cacheKey.empty()) {
    std::lock_guard lock(cache.mutex);
    auto it = cache.keys.find(cacheKey);
    if (it != cache.keys.end()) return it->second;
  }
  unsigned char out[32 + kCheck];
  Keys k;
  if (!crypto::Pbkdf2Sha256(password, salt, kSalt, rounds, out, sizeof out)) return k;
  std::memcpy(k.key.data(), out, 32);
  std::memcpy(k.check.data(), out + 32, kCheck);
  crypto::Cleanse(out, sizeof out);
  k.ok = true;
  if (!cacheKey.empty()) {
    std::lock_guard lock(cache.mutex);
    if (cache.keys.size() >= 1024) cache.keys.clear();  // a bound, whatever the files hold
    cache.keys[cacheKey] = k;
  }
  return k;
}

std::uint32_t Get32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
void Put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

Word WordOf(const unsigned char* raw) {
  const std::uint32_t w = Get32(raw + kRoundsAt);
  Word out;
  out.form = static_cast<int>(w >> 24);
  out.rounds = static_cast<int>(w & 0xFFFFFF);
  out.ours = out.form <= kForm && out.rounds >= 1 && out.rounds <= kMaxOwnerRounds;
  return out;
}


// ------------------------------------------------------------------ AES-GCM

// The thread's cipher for sealing pages or for opening them, each keyed
// once per key.
struct Contexts {
  crypto::Gcm sealer, opener;
};
crypto::Gcm& ContextFor(bool seal) {
  Contexts& c = threads::PerThread<Contexts>();
  return seal ? c.sealer : c.opener;
}

// What the tag covers besides the body: where the page belongs and
// everything of the trailer the key came from.
void Aad(unsigned char* aad, std::uint32_t page, char kind, const unsigned char* raw) {
  Put32(aad, page);
  aad[4] = static_cast<unsigned char>(kind);
  std::memcpy(aad + 5, raw + kCheckAt, kCheck + kSalt + 4);
}
constexpr int kAadSize = 5 + kCheck + kSalt + 4;

bool Seal(const Keys& k, std::uint32_t page, char kind, const unsigned char* plain, unsigned char* raw) {
  if (!crypto::RandomNonce(raw + kNonceAt)) return false;
  unsigned char aad[kAadSize];
  Aad(aad, page, kind, raw);
  return ContextFor(true).Seal(k.key.data(), raw + kNonceAt, aad, kAadSize, plain, kBody, raw, raw + kTagAt);
}

bool Open(const Keys& k, std::uint32_t page, char kind, const unsigned char* raw, unsigned char* plain) {
  unsigned char aad[kAadSize];
  Aad(aad, page, kind, raw);
  const bool ok = ContextFor(false).Open(k.key.data(), raw + kNonceAt, aad, kAadSize, raw, kBody, raw + kTagAt, plain);
  std::memset(plain + kBody, 0, kCipherReserve);
  return ok;
}

CipherFault& Fault() { return threads::PerThread<CipherFault>(); }

int Refuse(CipherFault::Kind kind, const std::string& file, std::int64_t page, bool journal = false,
           const char* reason = kFailedCheck) {
  CipherFault& f = Fault();
  f.kind = kind;
  f.file = file;
  f.page = page;
  f.journal = journal;
  f.reason = reason;
  return kind == CipherFault::kWrongPassword ? SQLITE_IOERR_AUTH : SQLITE_IOERR_DATA;
}

}  // namespace

// ------------------------------------------------------------------ per file

struct PageCipher {
  std::string database;  // the registry's name of the database
  bool journal = false;
  std::shared_ptr<Entry> entry;
  int mode = kUnknown;
  std::uint64_t generation = 0;
  std::vector<std::string> passwords;
  // Keys of the last salt met, in the order of passwords.
  std::array<unsigned char, kSalt> salt{};
  int rounds = 0;
  std::vector<Keys> keys;
  // The salt new pages are written under: the file's own once it was read.
  bool have_write_salt = false;
  std::array<unsigned char, kSalt> write_salt{};
  Keys write_keys;
  // The password of passwords that write_keys come from, and the one the
  // file is under (-1 not known yet). New pages are written under the
  // password the file is under, not under the current one: a file is
  // wholly under one password until it is written again as a whole
  // (RewriteUnderCurrent).
  int write_keys_for = -1;
  int writer = -1;
  // The file the pages belong to, from its first page (a journal: from
  // the database's first page on disk, at its first image read).
  Identity id;
  // A journal's last page-number word read or written: the image after
  // it restores that page.
  sqlite3_int64 word_at = -1;
  std::uint32_t word = 0;
  // Page 1 is read at every look at the change counter: its last image.
  bool have_first = false;
  std::vector<unsigned char> first_raw, first_plain;

  ~PageCipher() {
    for (std::string& p : passwords) crypto::Cleanse(p.data(), p.size());
    for (Keys& k : keys) crypto::Cleanse(k.key.data(), k.key.size());
    crypto::Cleanse(write_keys.key.data(), write_keys.key.size());
  }

  void Refresh() {
    const std::uint64_t g = g_generation.load(std::memory_order_acquire);
    if (g == generation) return;
    generation = g;
    for (std::string& p : passwords) crypto::Cleanse(p.data(), p.size());
    {
      std::lock_guard lock(TheRegistry().mutex);
      passwords = entry->passwords;
    }
    keys.clear();
    rounds = 0;
    write_keys = Keys{};
    write_keys_for = -1;
    writer = -1;
    id.known = false;
    have_first = false;  // read again, to learn whose it is
  }

  // The keys of every known password for the salt and rounds of raw's trailer.
  const std::vector<Keys>& KeysFor(const unsigned char* raw) {
    const int r = static_cast<int>(Get32(raw + kRoundsAt));
    if (r != rounds || std::memcmp(salt.data(), raw + kSaltAt, kSalt) != 0 || keys.size() != passwords.size()) {
      keys.clear();
      rounds = r;
      std::memcpy(salt.data(), raw + kSaltAt, kSalt);
      const Word w = WordOf(raw);
      if (w.ours) {
        for (const std::string& p : passwords) keys.push_back(Derive(p, salt.data(), w.rounds));
      }
    }
    return keys;
  }

  void ShareSalt() {
    std::lock_guard lock(TheRegistry().mutex);
    entry->salt = write_salt;
    entry->has_salt = true;
  }

  // The form new pages take: the file's own; a new file's the current one.
  int Form() {
    if (!journal) return id.known ? id.form : g_new_form.load();
    std::lock_guard lock(TheRegistry().mutex);
    return entry->form;
  }

  // Page 1 (raw, of the database) under key index i: the file is that
  // one, and new pages are written with its salt and in its form.
  void LearnFile(const unsigned char* raw, int i) {
    id.known = true;
    id.form = WordOf(raw).form;
    std::memcpy(id.salt.data(), raw + kSaltAt, kSalt);
    std::memcpy(id.check.data(), raw + kCheckAt, kCheck);
    LearnWriter(i);
    if (!have_write_salt || std::memcmp(write_salt.data(), id.salt.data(), kSalt) != 0) {
      write_salt = id.salt;
      have_write_salt = true;
      write_keys = Keys{};
    }
    if (journal) return;
    ShareSalt();
    std::lock_guard lock(TheRegistry().mutex);
    entry->form = id.form;
  }

  // Index of the key of ours whose check raw's trailer carries, or -1.
  int KeyOf(const unsigned char* raw) {
    const std::vector<Keys>& ks = KeysFor(raw);
    for (std::size_t i = 0; i < ks.size(); ++i)
      if (ks[i].ok && crypto::Equal(ks[i].check.data(), raw + kCheckAt, kCheck)) return static_cast<int>(i);
    return -1;
  }

  // The identity of the database from its first page on disk (real, or
  // the database's own file for a journal): for a hot journal, rolled back
  // before anything of the file was read, and for a write of a file whose
  // first page was not read. Its trailer alone tells: those bytes stay the
  // same at every write of the page, so a first page torn by a stop still
  // names its file.
  void LearnFileFromDisk(sqlite3_file* real) {
    unsigned char raw[P];
    bool read = false;
    if (real != nullptr) {
      read = real->pMethods->xRead(real, raw, P, 0) == SQLITE_OK;
    } else {
      read = DiskFile(database).Read(raw, P, 0);
    }
    const int i = read && std::memcmp(raw, kMagic, sizeof kMagic) != 0 && WordOf(raw).ours ? KeyOf(raw) : -1;
    if (i < 0) {
      LearnWriter(0);  // a new file: the current password, the current form
      return;
    }
    LearnFile(raw, i);
  }

  int Writer() {
    int w = writer;
    if (journal) {
      std::lock_guard lock(TheRegistry().mutex);
      w = entry->writer;
    }
    return w >= 0 && w < static_cast<int>(passwords.size()) ? w : 0;
  }

  void LearnWriter(int w) {
    writer = w;
    if (journal) return;
    std::lock_guard lock(TheRegistry().mutex);
    entry->writer = w;
  }

  const Keys& WriteKeys() {
    if (write_keys.ok && write_keys_for != Writer()) write_keys = Keys{};
    if (!write_keys.ok && !passwords.empty()) {
      if (!have_write_salt) {
        {
          std::lock_guard lock(TheRegistry().mutex);
          if (entry->has_salt) {
            write_salt = entry->salt;
            have_write_salt = true;
          }
        }
        if (!have_write_salt) {
          if (!crypto::RandomBytes(write_salt.data(), kSalt)) return write_keys;
          have_write_salt = true;
          if (!journal) ShareSalt();
        }
      }
      write_keys_for = Writer();
      write_keys = Derive(passwords[static_cast<std::size_t>(write_keys_for)], write_salt.data(), kCipherRounds);
    }
    return write_keys;
  }

  void Publish(int m) {
    mode = m;
    entry->mode.store(m);
  }

  // Deciphers raw (a whole page) into plain; SQLITE_OK or the refusal.
  // page: from 1, of the database or (a journal) the one the image restores.
  int Decipher(const unsigned char* raw, std::uint32_t page, unsigned char* plain, bool torn = false) {
    const Word w = WordOf(raw);
    const bool first = page == 1 && !journal;
    if (torn || !w.ours) {
      std::memset(plain, 0, P);
      // A first page that was never ours is no database at all.
      if (first && !torn) return SQLITE_NOTADB;
      return Refuse(CipherFault::kDamaged, database, page, journal, torn ? kTorn : kFailedCheck);
    }
    if (!first) {
      if (!id.known) LearnFileFromDisk(nullptr);
      // A file of the current form holds pages of its own alone: its salt,
      // its password, its form. One of the older form was written before
      // pages were bound to their file (and is written again, whole).
      if (id.known && w.form != id.form) {
        std::memset(plain, 0, P);
        return Refuse(CipherFault::kDamaged, database, page, journal, kOtherForm);
      }
      if (id.known && id.form >= kForm && std::memcmp(id.salt.data(), raw + kSaltAt, kSalt) != 0) {
        std::memset(plain, 0, P);
        return Refuse(CipherFault::kDamaged, database, page, journal, kOtherFile);
      }
      if (id.known && id.form >= kForm && !crypto::Equal(id.check.data(), raw + kCheckAt, kCheck)) {
        std::memset(plain, 0, P);
        return Refuse(CipherFault::kDamaged, database, page, journal, kOtherPassword);
      }
    }
    const int i = KeyOf(raw);
    // Page 1 is where a station meets the file first: no key of ours
    // there means another password. Anywhere else the file was already
    // opened with ours, so a page that does not fit is damaged.
    if (i < 0) {
      std::memset(plain, 0, P);
      return Refuse(first ? CipherFault::kWrongPassword : CipherFault::kDamaged, database, page, journal);
    }
    // An image of the older form is bound to no page.
    const std::uint32_t bound = journal && w.form < kForm ? 0 : page;
    if (!Open(keys[static_cast<std::size_t>(i)], bound, journal ? 'J' : 'D', raw, plain))
      return Refuse(CipherFault::kDamaged, database, page, journal);
    if (first) {
      LearnFile(raw, i);
    } else if (!have_write_salt && !journal) {
      std::memcpy(write_salt.data(), raw + kSaltAt, kSalt);
      have_write_salt = true;
      write_keys = Keys{};
      ShareSalt();
    }
    return SQLITE_OK;
  }

  int Encipher(const unsigned char* plain, std::uint32_t page, unsigned char* raw) {
    const Keys& k = WriteKeys();
    if (!k.ok) return SQLITE_IOERR_WRITE;
    const int form = Form();
    std::memcpy(raw + kCheckAt, k.check.data(), kCheck);
    std::memcpy(raw + kSaltAt, write_salt.data(), kSalt);
    Put32(raw + kRoundsAt, static_cast<std::uint32_t>(form) << 24 | static_cast<std::uint32_t>(kCipherRounds));
    const std::uint32_t bound = journal && form < kForm ? 0 : page;
    if (!Seal(k, bound, journal ? 'J' : 'D', plain, raw)) return SQLITE_IOERR_WRITE;
    if (page == 1 && !journal && !id.known) {
      id.known = true;  // a new file's first page names it
      id.form = form;
      std::memcpy(id.salt.data(), raw + kSaltAt, kSalt);
      std::memcpy(id.check.data(), raw + kCheckAt, kCheck);
    }
    return SQLITE_OK;
  }
};

// ------------------------------------------------------------------ entry points

void NoteCipherPasswords(const std::string& database, const std::string& current,
                         const std::vector<std::string>& previous) {
  if (current.empty() || database.empty()) return;
  std::vector<std::string> passwords{current};
  for (const std::string& p : previous)
    if (!p.empty() && std::find(passwords.begin(), passwords.end(), p) == passwords.end()) passwords.push_back(p);
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<Entry>& e = r.entries[database];
  if (e == nullptr) e = std::make_shared<Entry>();
  if (e->passwords == passwords) return;
  for (std::string& p : e->passwords) crypto::Cleanse(p.data(), p.size());
  e->passwords = std::move(passwords);
  e->writer = -1;
  g_generation.fetch_add(1, std::memory_order_release);
}

void NoteCipher(const std::string& database, const Declaration& d) {
  if ((d.attributes & kEncrypt) == 0) return;
  NoteCipherPasswords(database, CipherPassword(d), PreviousCipherPasswords(d));
}

void MakeFilesOfTheOlderForm(bool older) { g_new_form.store(older ? kOlderForm : kForm); }

bool CipherWanted(const std::string& database) { return Find(database) != nullptr; }

void InheritSalt(const std::string& from, const std::string& to) {
  const std::shared_ptr<Entry> a = Find(from), b = Find(to);
  if (a == nullptr || b == nullptr) return;
  std::lock_guard lock(TheRegistry().mutex);
  b->salt = a->salt;
  b->has_salt = a->has_salt;
}

int RefuseCutFile(const std::string& file, std::int64_t size, int page_size) {
  return Refuse(CipherFault::kDamaged, file, size / page_size + 1, false, kCut);
}

CipherFault TakeCipherFault() {
  CipherFault& fault = Fault();
  CipherFault f = std::move(fault);
  fault = CipherFault{};
  return f;
}
void ClearCipherFault() {
  if (CipherFault& fault = Fault(); fault.kind != CipherFault::kNone) fault = CipherFault{};
}

PageCipher* NewPageCipher(const char* name, int flags) {
  if (name == nullptr) return nullptr;
  std::string database = name;
  bool journal = false;
  if ((flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) {
    constexpr std::string_view kSuffix = "-journal";
    if (database.size() <= kSuffix.size() || database.compare(database.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      return nullptr;
    database.resize(database.size() - kSuffix.size());
    journal = true;
  } else if ((flags & SQLITE_OPEN_MAIN_DB) == 0) {
    return nullptr;  // super-journals name files only; temporary files stay in memory
  }
  std::shared_ptr<Entry> e = Find(database);
  if (e == nullptr) return nullptr;
  auto* c = new PageCipher;
  c->database = std::move(database);
  c->journal = journal;
  c->entry = std::move(e);
  c->Refresh();
  return c;
}

void DeletePageCipher(PageCipher* cipher) { delete cipher; }
bool CipherEnciphered(const PageCipher* cipher) { return cipher->mode == kCiphered; }
bool CipherPlain(const PageCipher* cipher) { return cipher->mode == kPlain; }

void CipherOpened(PageCipher* c, sqlite3_file* real) {
  if (c->journal) return;
  unsigned char head[16] = {};
  const int rc = real->pMethods->xRead(real, head, sizeof head, 0);
  if (rc == SQLITE_OK) {
    c->Publish(std::memcmp(head, kMagic, sizeof head) == 0 ? kPlain : kCiphered);
  } else {
    c->Publish(kUnknown);
  }
}

namespace {

bool AllZero(const unsigned char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// A journal keeps page images whole, each at an offset 4 past a multiple
// of 8 (after its page number), while its headers start at sector
// boundaries: an image is known by its size and place alone.
bool JournalImage(int amount, sqlite3_int64 offset) { return amount == P && offset % 8 == 4; }

// A page-number word of a journal's record (4 bytes at a multiple of 8),
// kept as it goes by: the image right after it restores that page.
void NoteJournalWord(PageCipher* c, const void* buf, int amount, sqlite3_int64 offset) {
  if (amount != 4 || offset % 8 != 0) return;
  c->word_at = offset;
  c->word = Get32(static_cast<const unsigned char*>(buf));
}

// The page the image at offset restores (0 when its word cannot be read).
std::uint32_t JournalPage(PageCipher* c, sqlite3_file* real, sqlite3_int64 offset) {
  if (c->word_at == offset - 4) return c->word;
  unsigned char w[4];
  if (real->pMethods->xRead(real, w, 4, offset - 4) != SQLITE_OK) return 0;
  return Get32(w);
}

int JournalMode(PageCipher* c) {
  if (c->mode == kUnknown) {
    const int m = c->entry->mode.load();
    c->mode = m == kPlain ? kPlain : kCiphered;
  }
  return c->mode;
}

}  // namespace

int CipherRead(PageCipher* c, sqlite3_file* real, void* buf, int amount, sqlite3_int64 offset) {
  c->Refresh();
  if (c->journal) {
    if (!JournalImage(amount, offset) || JournalMode(c) == kPlain) {
      const int rc = real->pMethods->xRead(real, buf, amount, offset);
      if (rc == SQLITE_OK) NoteJournalWord(c, buf, amount, offset);
      return rc;
    }
    unsigned char raw[P];
    int rc = real->pMethods->xRead(real, raw, P, offset);
    if (rc != SQLITE_OK) {
      std::memset(buf, 0, static_cast<std::size_t>(amount));
      return rc;
    }
    return c->Decipher(raw, JournalPage(c, real, offset), static_cast<unsigned char*>(buf));
  }
  if (offset >= P && c->mode == kPlain) return real->pMethods->xRead(real, buf, amount, offset);
  // The first page is read at the start of every transaction, for its
  // change counter: while its trailer is the one of the image last
  // deciphered (a fresh nonce at every write of it), that image is the
  // page, and only the trailer is read.
  if (offset + amount <= P && c->mode == kCiphered && c->have_first) {
    unsigned char trailer[kCipherReserve];
    if (real->pMethods->xRead(real, trailer, kCipherReserve, kBody) == SQLITE_OK &&
        std::memcmp(trailer, c->first_raw.data() + kBody, kCipherReserve) == 0) {
      std::memcpy(buf, c->first_plain.data() + offset, static_cast<std::size_t>(amount));
      return SQLITE_OK;
    }
  }
  auto* out = static_cast<unsigned char*>(buf);
  while (amount > 0) {
    const sqlite3_int64 page = offset / P;
    const int within = static_cast<int>(offset % P);
    const int n = std::min(amount, P - within);
    unsigned char raw[P];
    unsigned char plain[P];
    int rc = real->pMethods->xRead(real, raw, P, page * P);
    if (rc == SQLITE_IOERR_SHORT_READ && AllZero(raw, P)) {
      std::memset(out, 0, static_cast<std::size_t>(amount));
      return rc;  // past the end, as SQLite expects it
    }
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    if (page == 0) {
      if (std::memcmp(raw, kMagic, sizeof kMagic) == 0) {
        c->Publish(kPlain);
        std::memcpy(out, raw + within, static_cast<std::size_t>(n));
        out += n;
        offset += n;
        amount -= n;
        continue;
      }
      c->Publish(kCiphered);
    }
    if (c->mode == kPlain) {
      std::memcpy(out, raw + within, static_cast<std::size_t>(n));
    } else if (page == 0 && c->have_first && std::memcmp(raw, c->first_raw.data(), P) == 0) {
      std::memcpy(out, c->first_plain.data() + within, static_cast<std::size_t>(n));
    } else {
      rc = c->Decipher(raw, static_cast<std::uint32_t>(page + 1), plain, rc == SQLITE_IOERR_SHORT_READ);
      if (rc != SQLITE_OK) {
        std::memset(buf, 0, static_cast<std::size_t>(amount));
        return rc;
      }
      if (page == 0) {
        c->first_raw.assign(raw, raw + P);
        c->first_plain.assign(plain, plain + P);
        c->have_first = true;
      }
      std::memcpy(out, plain + within, static_cast<std::size_t>(n));
      crypto::Cleanse(plain, P);
    }
    out += n;
    offset += n;
    amount -= n;
  }
  return SQLITE_OK;
}

int CipherWrite(PageCipher* c, sqlite3_file* real, const void* buf, int amount, sqlite3_int64 offset) {
  c->Refresh();
  if (c->journal) {
    if (!JournalImage(amount, offset) || JournalMode(c) == kPlain) {
      NoteJournalWord(c, buf, amount, offset);
      return real->pMethods->xWrite(real, buf, amount, offset);
    }
    const std::uint32_t page = JournalPage(c, real, offset);
    if (page == 0) return SQLITE_IOERR_WRITE;
    unsigned char raw[P];
    if (int rc = c->Encipher(static_cast<const unsigned char*>(buf), page, raw); rc != SQLITE_OK) return rc;
    return real->pMethods->xWrite(real, raw, P, offset);
  }
  if (c->mode == kPlain) return real->pMethods->xWrite(real, buf, amount, offset);
  if (amount != P || offset % P != 0) return SQLITE_IOERR_WRITE;
  const auto* plain = static_cast<const unsigned char*>(buf);
  const sqlite3_int64 page = offset / P;
  if (page == 0) {
    // The trailer would overwrite records unless SQLite left it free.
    if (plain[16] != (P >> 8 & 0xFF) || plain[17] != (P & 0xFF) || plain[20] != kCipherReserve)
      return SQLITE_IOERR_WRITE;
  }
  if (c->writer < 0) c->LearnFileFromDisk(real);
  unsigned char raw[P];
  if (int rc = c->Encipher(plain, static_cast<std::uint32_t>(page + 1), raw); rc != SQLITE_OK) return rc;
  const int rc = real->pMethods->xWrite(real, raw, P, offset);
  if (rc == SQLITE_OK) {
    if (c->mode != kCiphered) c->Publish(kCiphered);
    if (page == 0) {
      c->first_raw.assign(raw, raw + P);
      c->first_plain.assign(plain, plain + P);
      std::memset(c->first_plain.data() + kBody, 0, kCipherReserve);
      c->have_first = true;
    }
  } else if (page == 0) {
    c->have_first = false;
  }
  return rc;
}

}  // namespace kest::files::detail

namespace kest::files::detail {

void PrepareConnection(sqlite3* db, const std::string& database) {
  // Statement journals may spill page images into the station's own
  // temporary folder: SQLite removes such files from the directory as soon
  // as they are made, and they never live in the shared folder.
  if (!CipherWanted(database)) return;
  // Only a new file takes these; a file made before keeps its own, and a
  // plain one stays plain.
  sqlite3_exec(db, ("PRAGMA page_size=" + std::to_string(kCipherPageSize)).c_str(), nullptr, nullptr, nullptr);
  int reserve = kCipherReserve;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
  // A page read again from disk is deciphered again: such files keep more
  // of their pages at hand (the cache grows only as pages are used).
  sqlite3_exec(db, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
}

}  // namespace kest::files::detail

namespace kest::files::detail {

int CipherPagesBehind(PageCipher* c, sqlite3_file* real, sqlite3_int64 pages, bool* behind) {
  *behind = false;
  c->Refresh();
  if (c->journal || c->mode != kCiphered || c->passwords.empty()) return SQLITE_OK;
  // The trailer alone tells whose page it is: no page is deciphered.
  unsigned char raw[kCipherReserve];
  std::array<unsigned char, kSalt> salt{};
  Keys current;
  for (sqlite3_int64 page = 0; page < pages; ++page) {
    const int rc = real->pMethods->xRead(real, raw, kCipherReserve, page * P + kBody);
    if (rc == SQLITE_IOERR_SHORT_READ) return SQLITE_OK;
    if (rc != SQLITE_OK) return rc;
    const unsigned char* at = raw + (kSaltAt - kBody);
    if (!current.ok || std::memcmp(salt.data(), at, kSalt) != 0) {
      std::memcpy(salt.data(), at, kSalt);
      current = Derive(c->passwords.front(), salt.data(), kCipherRounds);
      if (!current.ok) return SQLITE_IOERR_READ;
    }
    // Under another password, or of the older form (not bound to its file).
    if (!crypto::Equal(raw + (kCheckAt - kBody), current.check.data(), kCheck) ||
        Get32(raw + (kRoundsAt - kBody)) != (static_cast<std::uint32_t>(kForm) << 24 | kCipherRounds)) {
      *behind = true;
      break;
    }
  }
  crypto::Cleanse(current.key.data(), current.key.size());
  return SQLITE_OK;
}

PagesUnder CountPagesUnder(const std::string& path, const std::string& password) {
  PagesUnder out;
  const DiskFile f(path);
  if (!f.open()) return out;
  unsigned char raw[P], plain[P];
  for (std::uint32_t page = 1; f.Read(raw, P, static_cast<std::int64_t>(page - 1) * P); ++page) {
    ++out.total;
    const Word w = WordOf(raw);
    if (!w.ours) continue;
    const Keys k = Derive(password, raw + kSaltAt, w.rounds);
    if (k.ok && crypto::Equal(k.check.data(), raw + kCheckAt, kCheck) && Open(k, page, 'D', raw, plain))
      ++out.sound;
  }
  crypto::Cleanse(plain, P);
  return out;
}

int FirstPageUnder(const std::string& path, const std::vector<std::string>& passwords) {
  const DiskFile f(path);
  if (!f.open()) return kNoFile;
  unsigned char raw[P], plain[P];
  const std::size_t got = static_cast<std::size_t>(std::min<std::int64_t>(f.Size(), P));
  if (got == 0 || !f.Read(raw, static_cast<int>(got), 0)) return kNoFile;
  if (got >= sizeof kMagic && std::memcmp(raw, kMagic, sizeof kMagic) == 0) return kPlainFile;
  const Word w = got == static_cast<std::size_t>(P) ? WordOf(raw) : Word{};
  if (!w.ours) return kNotCiphered;
  const int rounds = w.rounds;
  int found = -1;
  for (std::size_t i = 0; i < passwords.size() && found < 0; ++i) {
    const std::string password(passwords[i]);
    if (password.empty()) continue;
    const Keys k = Derive(password, raw + kSaltAt, rounds);
    if (!k.ok || !crypto::Equal(k.check.data(), raw + kCheckAt, kCheck)) continue;
    found = Open(k, 1, 'D', raw, plain) ? static_cast<int>(i) : kDamagedPage;
  }
  crypto::Cleanse(plain, P);
  return found;
}

}  // namespace kest::files::detail
