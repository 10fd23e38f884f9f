#include "GifEncoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace capturetool {

namespace {

using Pixel = std::uint32_t;
constexpr Pixel kRgb = 0x00ffffff;
constexpr Pixel kNoColour = 0xffffffff; // never a colour once the top byte is masked off
constexpr int kMaxSide = 65535;
constexpr int kMaxColours = 256;

int red(Pixel c) { return int(c >> 16) & 0xff; }
int green(Pixel c) { return int(c >> 8) & 0xff; }
int blue(Pixel c) { return int(c) & 0xff; }

struct Picture {
    const char* bits;
    int width;
    int height;
    qsizetype stride;
    const Pixel* row(int y) const { return reinterpret_cast<const Pixel*>(bits + qsizetype(y) * stride); }
};

struct Band {
    int first;
    int rows;
};

// Threads pay from about a quarter of a million pixels each; four at most,
// as for the other formats, which a busy machine still gives.
std::vector<Band> bandsFor(int width, int height)
{
    const qint64 pixels = qint64(width) * height;
    const qint64 cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const int count = int(std::clamp<qint64>(pixels >> 18, 1, std::min<qint64>(cores, height)));
    std::vector<Band> bands;
    for (int b = 0, row = 0; b < count; ++b) {
        const int rows = height / count + (b < height % count ? 1 : 0);
        bands.push_back({row, rows});
        row += rows;
    }
    return bands;
}

// Runs work(0) .. work(count - 1) at once, the last on the calling thread
// (and any for which no thread can be had). The first exception thrown,
// out of memory above all, is thrown again once every part has ended.
template <typename Work>
void inParallel(int count, const Work& work)
{
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    auto part = [&](int i) {
        try {
            work(i);
        } catch (...) {
            failures[size_t(i)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(size_t(count));
    for (int i = 0; i + 1 < count; ++i) {
        try {
            workers.emplace_back(part, i);
        } catch (const std::system_error&) {
            part(i);
        }
    }
    part(count - 1);
    for (auto& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

// Up to 256 colours by value, numbered in order of first sight.
class ColourSet {
public:
    ColourSet() { keys_.fill(kNoColour); }

    // The colour's number, added if new; -1 when it would be the 257th.
    int add(Pixel colour)
    {
        for (unsigned slot = slotOf(colour);; slot = (slot + 1) & (kSlots - 1)) {
            if (keys_[slot] == colour)
                return numbers_[slot];
            if (keys_[slot] == kNoColour) {
                if (count_ == kMaxColours)
                    return -1;
                keys_[slot] = colour;
                numbers_[slot] = std::uint8_t(count_);
                colours_[size_t(count_)] = colour;
                return count_++;
            }
        }
    }

    int find(Pixel colour) const
    {
        for (unsigned slot = slotOf(colour);; slot = (slot + 1) & (kSlots - 1)) {
            if (keys_[slot] == colour)
                return numbers_[slot];
            if (keys_[slot] == kNoColour)
                return -1;
        }
    }

    int size() const { return count_; }
    Pixel colour(int number) const { return colours_[size_t(number)]; }

private:
    static constexpr unsigned kSlots = 1024; // at most a quarter full
    static unsigned slotOf(Pixel colour) { return (colour * 0x9e3779b1u) >> 22; }

    std::array<Pixel, kSlots> keys_;
    std::array<std::uint8_t, kSlots> numbers_{};
    std::array<Pixel, kMaxColours> colours_{};
    int count_ = 0;
};

// ---- LZW ----------------------------------------------------------------

// Codes packed least significant bit first, as GIF reads them.
class BitSink {
public:
    explicit BitSink(size_t expectedBytes) { bytes_.reserve(expectedBytes); }

    void put(unsigned code, int width)
    {
        pending_ |= std::uint64_t(code) << filled_;
        filled_ += width;
        while (filled_ >= 8) {
            bytes_.push_back(std::uint8_t(pending_));
            pending_ >>= 8;
            filled_ -= 8;
        }
    }

    // The bytes, the last one partly filled; and how many bits count.
    std::vector<std::uint8_t> finish(std::uint64_t* bits)
    {
        *bits = std::uint64_t(bytes_.size()) * 8 + unsigned(filled_);
        if (filled_ > 0)
            bytes_.push_back(std::uint8_t(pending_));
        filled_ = 0;
        pending_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t pending_ = 0;
    int filled_ = 0;
};

struct CodeRun {
    std::vector<std::uint8_t> bytes;
    std::uint64_t bits = 0;
};

constexpr unsigned kMaxCodeWidth = 12;
// The last code given out is 4094: once 4095 would be next the table
// starts again, one short of the limit, which every reader copes with.
constexpr unsigned kTableFull = 4095;

// The indices as LZW codes. A run that does not open the image follows a
// clear code, so runs of the image made on separate threads join into one
// stream; a run that does not close it ends with a clear code, not the end.
CodeRun compress(const std::uint8_t* indices, size_t count, int minCodeSize, bool opens, bool closes)
{
    const unsigned clear = 1u << minCodeSize;
    const unsigned end = clear + 1;
    unsigned width = unsigned(minCodeSize) + 1;
    unsigned next = clear + 2;

    // Strings as (prefix code, index) -> code; half empty at most.
    constexpr unsigned kSlotBits = 13;
    constexpr unsigned kSlots = 1u << kSlotBits;
    std::vector<std::uint32_t> keys(kSlots, 0); // key + 1; 0 is a free slot
    std::vector<std::uint16_t> codes(kSlots);

    BitSink sink(count / 4 + 64);
    auto put = [&](unsigned code) {
        sink.put(code, int(width));
        // The reader widens its codes once it has given out every code of
        // the current width; it is one entry behind this table.
        if (next >= (1u << width) && width < kMaxCodeWidth)
            ++width;
    };

    if (opens)
        put(clear);
    unsigned prefix = indices[0];
    for (size_t i = 1; i < count; ++i) {
        const unsigned index = indices[i];
        const std::uint32_t key = (std::uint32_t(prefix) << 8 | index) + 1;
        unsigned slot = (key * 0x9e3779b1u) >> (32 - kSlotBits);
        while (keys[slot] != 0 && keys[slot] != key)
            slot = (slot + 1) & (kSlots - 1);
        if (keys[slot] == key) {
            prefix = codes[slot];
            continue;
        }
        put(prefix);
        if (next >= kTableFull) {
            put(clear);
            std::fill(keys.begin(), keys.end(), 0);
            width = unsigned(minCodeSize) + 1;
            next = clear + 2;
        } else {
            keys[slot] = key;
            codes[slot] = std::uint16_t(next++);
        }
        prefix = index;
    }
    put(prefix);
    put(closes ? end : clear);

    CodeRun run;
    run.bytes = sink.finish(&run.bits);
    return run;
}

// ---- Colours beyond 256 ---------------------------------------------------

// The screen's colours by their top five bits a channel: how many pixels,
// the sum of their channels, and the colour most of them have if one does
// (a majority vote: `votes` is at most that colour's count, and at least
// what it has over all the others together).
struct Bin {
    std::uint64_t count = 0;
    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;
    Pixel leader = kNoColour;
    std::uint64_t votes = 0;

    void vote(Pixel colour, std::uint64_t n)
    {
        if (colour == leader) {
            votes += n;
        } else if (votes >= n) {
            votes -= n;
        } else {
            leader = colour;
            votes = n - votes;
        }
    }
};

constexpr int kBins = 1 << 15;

int binOf(Pixel c)
{
    return int((c >> 9) & 0x7c00) | int((c >> 6) & 0x03e0) | int((c >> 3) & 0x001f);
}

// Up to 4096 colours by value with their pixel counts: a screen of a few
// thousand colours (interfaces, text in several colours) has its palette
// fitted to its own colours rather than to bins.
class ColourCounts {
public:
    static constexpr int kMost = 4096;

    ColourCounts() : keys_(kSlots, kNoColour), counts_(kSlots, 0) {}

    void add(Pixel colour, std::uint64_t count)
    {
        if (full_)
            return;
        unsigned slot = (colour * 0x9e3779b1u) >> (32 - kSlotBits);
        while (keys_[slot] != colour && keys_[slot] != kNoColour)
            slot = (slot + 1) & (kSlots - 1);
        if (keys_[slot] == kNoColour) {
            if (size_ == kMost) {
                full_ = true;
                return;
            }
            keys_[slot] = colour;
            ++size_;
        }
        counts_[slot] += count;
    }

    void add(const ColourCounts& more)
    {
        full_ = full_ || more.full_;
        for (unsigned slot = 0; slot < kSlots && !full_; ++slot) {
            if (more.keys_[slot] != kNoColour)
                add(more.keys_[slot], more.counts_[slot]);
        }
    }

    bool full() const { return full_; }

    template <typename Visit>
    void forEach(const Visit& visit) const
    {
        for (unsigned slot = 0; slot < kSlots; ++slot) {
            if (keys_[slot] != kNoColour)
                visit(keys_[slot], counts_[slot]);
        }
    }

private:
    static constexpr unsigned kSlotBits = 13; // at most half full
    static constexpr unsigned kSlots = 1u << kSlotBits;

    std::vector<Pixel> keys_;
    std::vector<std::uint64_t> counts_;
    int size_ = 0;
    bool full_ = false;
};

// What one band of the screen holds.
struct Census {
    std::vector<Bin> bins = std::vector<Bin>(kBins);
    ColourCounts colours;

    void count(Pixel colour, std::uint64_t n)
    {
        Bin& bin = bins[size_t(binOf(colour))];
        bin.count += n;
        bin.red += n * unsigned(red(colour));
        bin.green += n * unsigned(green(colour));
        bin.blue += n * unsigned(blue(colour));
        bin.vote(colour, n);
        colours.add(colour, n);
    }

    void add(const Census& more)
    {
        for (int i = 0; i < kBins; ++i) {
            const Bin& other = more.bins[size_t(i)];
            if (other.count == 0)
                continue;
            Bin& bin = bins[size_t(i)];
            bin.vote(other.leader, other.votes);
            bin.count += other.count;
            bin.red += other.red;
            bin.green += other.green;
            bin.blue += other.blue;
        }
        colours.add(more.colours);
    }
};

void countBand(const Picture& picture, Band band, Census& census)
{
    for (int y = band.first; y < band.first + band.rows; ++y) {
        const Pixel* row = picture.row(y);
        Pixel run = row[0] & kRgb;
        std::uint64_t length = 1;
        for (int x = 1; x < picture.width; ++x) {
            const Pixel c = row[x] & kRgb;
            if (c == run) {
                ++length;
                continue;
            }
            census.count(run, length);
            run = c;
            length = 1;
        }
        census.count(run, length);
    }
}

// Pixels of one colour, or of one bin, as a point: their mean colour and
// their weight.
struct Point {
    float channel[3];
    double weight;
};

// A range of points and their sums, for median cut.
struct Box {
    size_t first;
    size_t last; // one past
    double error; // the sum of squared distances to the mean
};

struct Sums {
    double weight = 0;
    double channel[3] = {0, 0, 0};
    double squares = 0;

    void add(const Point& p)
    {
        weight += p.weight;
        for (int k = 0; k < 3; ++k) {
            channel[k] += p.weight * p.channel[k];
            squares += p.weight * double(p.channel[k]) * p.channel[k];
        }
    }
    double error() const
    {
        if (weight <= 0)
            return 0;
        double mean = 0;
        for (double c : channel)
            mean += c * c;
        return std::max(0.0, squares - mean / weight);
    }
};

Sums sumsOf(const std::vector<Point>& points, size_t first, size_t last)
{
    Sums s;
    for (size_t i = first; i < last; ++i)
        s.add(points[i]);
    return s;
}

// A box of one point cannot be split, whatever rounding leaves of its error.
Box boxOf(const std::vector<Point>& points, size_t first, size_t last)
{
    return {first, last, last - first < 2 ? 0.0 : sumsOf(points, first, last).error()};
}

// Splits the box where the two halves' squared error is least, along the
// channel that spreads most.
std::pair<Box, Box> split(std::vector<Point>& points, const Box& box)
{
    double spread[3];
    {
        double w = 0, mean[3] = {0, 0, 0}, square[3] = {0, 0, 0};
        for (size_t i = box.first; i < box.last; ++i) {
            w += points[i].weight;
            for (int k = 0; k < 3; ++k) {
                mean[k] += points[i].weight * points[i].channel[k];
                square[k] += points[i].weight * double(points[i].channel[k]) * points[i].channel[k];
            }
        }
        for (int k = 0; k < 3; ++k)
            spread[k] = square[k] - mean[k] * mean[k] / w;
    }
    const int axis = int(std::max_element(spread, spread + 3) - spread);
    std::sort(points.begin() + qsizetype(box.first), points.begin() + qsizetype(box.last),
              [axis](const Point& a, const Point& b) { return a.channel[axis] < b.channel[axis]; });

    const Sums all = sumsOf(points, box.first, box.last);
    Sums below;
    size_t best = box.first + 1;
    double bestError = -1;
    for (size_t i = box.first; i + 1 < box.last; ++i) {
        below.add(points[i]);
        Sums above = all;
        above.weight -= below.weight;
        above.squares -= below.squares;
        for (int k = 0; k < 3; ++k)
            above.channel[k] -= below.channel[k];
        const double error = below.error() + above.error();
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = i + 1;
        }
    }
    return {boxOf(points, box.first, best), boxOf(points, best, box.last)};
}

struct Palette {
    std::vector<Pixel> colours;
    std::vector<int> channel[3];

    void set(std::vector<Pixel> entries)
    {
        colours = std::move(entries);
        for (auto& c : channel)
            c.clear();
        for (Pixel c : colours) {
            channel[0].push_back(red(c));
            channel[1].push_back(green(c));
            channel[2].push_back(blue(c));
        }
    }

    int nearest(int r, int g, int b) const
    {
        int best = 0;
        int bestDistance = 1 << 30;
        const int n = int(colours.size());
        for (int i = 0; i < n; ++i) {
            const int dr = channel[0][size_t(i)] - r, dg = channel[1][size_t(i)] - g, db = channel[2][size_t(i)] - b;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    }
};

Pixel rounded(const double channel[3], double weight)
{
    Pixel c = 0;
    for (int k = 0; k < 3; ++k)
        c = c << 8 | Pixel(std::clamp(int(channel[k] / weight + 0.5), 0, 255));
    return c;
}

// Median cut over the screen's colours, or where there are too many, over
// its bins; refined by a few rounds of moving each palette colour to the
// mean of the points nearest it. A bin's leading colour counts as a point
// of its own, so a flat area of the interface, whose colour outweighs
// everything near it, keeps its exact colour and takes no dithering.
std::vector<Pixel> fitPalette(const Census& census)
{
    std::vector<Point> points;
    auto exactly = [&points](Pixel c, std::uint64_t n) {
        points.push_back({{float(red(c)), float(green(c)), float(blue(c))}, double(n)});
    };
    if (!census.colours.full()) {
        census.colours.forEach(exactly);
    } else {
        // Each bin as its leading colour, by the votes it surely has, and
        // the rest of its pixels by their mean.
        for (const Bin& bin : census.bins) {
            if (bin.votes > 0)
                exactly(bin.leader, bin.votes);
            if (bin.count > bin.votes) {
                const double n = double(bin.count - bin.votes);
                points.push_back({{float(double(bin.red - bin.votes * unsigned(red(bin.leader))) / n),
                                   float(double(bin.green - bin.votes * unsigned(green(bin.leader))) / n),
                                   float(double(bin.blue - bin.votes * unsigned(blue(bin.leader))) / n)},
                                  n});
            }
        }
    }
    std::vector<Box> boxes{boxOf(points, 0, points.size())};
    while (boxes.size() < size_t(kMaxColours)) {
        auto widest = std::max_element(boxes.begin(), boxes.end(),
                                       [](const Box& a, const Box& b) { return a.error < b.error; });
        if (widest->error <= 0)
            break;
        const auto [low, high] = split(points, *widest);
        *widest = low;
        boxes.push_back(high);
    }
    std::vector<Pixel> entries;
    for (const Box& box : boxes) {
        const Sums s = sumsOf(points, box.first, box.last);
        entries.push_back(rounded(s.channel, s.weight));
    }

    Palette palette;
    for (int round = 0; round < 3; ++round) {
        palette.set(entries);
        std::vector<Sums> sums(entries.size());
        for (const Point& p : points) {
            const int owner =
                palette.nearest(int(p.channel[0] + 0.5f), int(p.channel[1] + 0.5f), int(p.channel[2] + 0.5f));
            sums[size_t(owner)].add(p);
        }
        for (size_t e = 0; e < entries.size(); ++e) {
            if (sums[e].weight > 0)
                entries[e] = rounded(sums[e].channel, sums[e].weight);
        }
    }
    return entries;
}

// The nearest palette colour of each colour met, by its top six bits a
// channel, filled as the dithering asks.
class NearestCache {
public:
    explicit NearestCache(const Palette& palette) : palette_(palette), numbers_(size_t(1) << 18, kUnknown) {}

    int nearest(int r, int g, int b)
    {
        const size_t cell = size_t(r >> 2) << 12 | size_t(g >> 2) << 6 | size_t(b >> 2);
        std::uint16_t& number = numbers_[cell];
        if (number == kUnknown)
            number = std::uint16_t(palette_.nearest((r & ~3) + 2, (g & ~3) + 2, (b & ~3) + 2));
        return number;
    }

private:
    static constexpr std::uint16_t kUnknown = 0xffff;
    const Palette& palette_;
    std::vector<std::uint16_t> numbers_;
};

// Floyd-Steinberg error diffusion of one band. Pixels that are exactly a
// palette colour are written as they are and take no error from their
// neighbours, so flat areas and text on them stay clean. The error is
// bounded so a sharp edge does not smear across its neighbours.
void ditherBand(const Picture& picture, Band band, const Palette& palette, const ColourSet& exact,
                std::uint8_t* out)
{
    constexpr int kMaxError = 48;
    const int width = picture.width;
    NearestCache cache(palette);
    // Errors in sixteenths, three channels a pixel, one pixel of margin
    // at each end of the row.
    std::vector<int> errors(size_t(width + 2) * 6, 0);
    int* current = errors.data() + 3;
    int* below = errors.data() + 3 + size_t(width + 2) * 3;
    for (int y = band.first; y < band.first + band.rows; ++y) {
        std::swap(current, below);
        std::fill(below - 3, below + size_t(width + 1) * 3, 0);
        const Pixel* row = picture.row(y);
        std::uint8_t* indices = out + qsizetype(y - band.first) * width;
        Pixel lastExact = kNoColour;
        int lastNumber = 0;
        for (int x = 0; x < width; ++x) {
            const Pixel c = row[x] & kRgb;
            if (c == lastExact) {
                indices[x] = std::uint8_t(lastNumber);
                continue;
            }
            if (const int number = exact.find(c); number >= 0) {
                lastExact = c;
                lastNumber = number;
                indices[x] = std::uint8_t(number);
                continue;
            }
            int* e = current + 3 * x;
            const int r = std::clamp(red(c) + ((e[0] + 8) >> 4), 0, 255);
            const int g = std::clamp(green(c) + ((e[1] + 8) >> 4), 0, 255);
            const int b = std::clamp(blue(c) + ((e[2] + 8) >> 4), 0, 255);
            const int number = cache.nearest(r, g, b);
            indices[x] = std::uint8_t(number);
            const int spill[3] = {std::clamp(r - palette.channel[0][size_t(number)], -kMaxError, kMaxError),
                                  std::clamp(g - palette.channel[1][size_t(number)], -kMaxError, kMaxError),
                                  std::clamp(b - palette.channel[2][size_t(number)], -kMaxError, kMaxError)};
            int* under = below + 3 * x;
            for (int k = 0; k < 3; ++k) {
                e[3 + k] += 7 * spill[k];
                under[k - 3] += 3 * spill[k];
                under[k] += 5 * spill[k];
                under[k + 3] += spill[k];
            }
        }
    }
}

// ---- The file ---------------------------------------------------------------

void putLittle16(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

QByteArray assemble(int width, int height, const std::vector<Pixel>& colours, int tableBits, int minCodeSize,
                    const std::vector<CodeRun>& runs)
{
    std::uint64_t bits = 0;
    for (const CodeRun& run : runs)
        bits += run.bits;
    const size_t dataBytes = size_t((bits + 7) / 8);
    const size_t blocks = (dataBytes + 254) / 255;
    const size_t tableBytes = size_t(3) << tableBits;

    QByteArray gif;
    gif.reserve(qsizetype(13 + tableBytes + 10 + 1 + dataBytes + blocks + 2));
    gif.append("GIF89a", 6);
    putLittle16(gif, width);
    putLittle16(gif, height);
    // A global table of 2^tableBits colours of eight bits a channel.
    gif.append(char(0x80 | 0x70 | (tableBits - 1)));
    gif.append('\0'); // background: the first colour
    gif.append('\0'); // square pixels
    for (size_t i = 0; i < (size_t(1) << tableBits); ++i) {
        const Pixel c = i < colours.size() ? colours[i] : 0;
        gif.append(char(red(c)));
        gif.append(char(green(c)));
        gif.append(char(blue(c)));
    }
    gif.append(',');
    putLittle16(gif, 0);
    putLittle16(gif, 0);
    putLittle16(gif, width);
    putLittle16(gif, height);
    gif.append('\0'); // no local table, not interlaced
    gif.append(char(minCodeSize));

    // The runs' bits end to end, then cut into sub-blocks of 255 bytes.
    std::vector<std::uint8_t> stream(dataBytes + 1, 0);
    std::uint64_t at = 0;
    for (const CodeRun& run : runs) {
        const size_t byte = size_t(at / 8);
        const unsigned shift = unsigned(at % 8);
        const size_t used = size_t((run.bits + 7) / 8);
        if (shift == 0) {
            std::memcpy(stream.data() + byte, run.bytes.data(), used);
        } else {
            for (size_t i = 0; i < used; ++i) {
                stream[byte + i] |= std::uint8_t(run.bytes[i] << shift);
                stream[byte + i + 1] |= std::uint8_t(run.bytes[i] >> (8 - shift));
            }
        }
        at += run.bits;
    }
    for (size_t offset = 0; offset < dataBytes; offset += 255) {
        const size_t length = std::min<size_t>(255, dataBytes - offset);
        gif.append(char(length));
        gif.append(reinterpret_cast<const char*>(stream.data() + offset), qsizetype(length));
    }
    gif.append('\0'); // the image data's end
    gif.append(';');  // the file's end
    return gif;
}

QByteArray encode(const Picture& picture)
{
    const int width = picture.width;
    const std::vector<Band> bands = bandsFor(width, picture.height);
    const int bandCount = int(bands.size());
    const std::unique_ptr<std::uint8_t[]> indices(new std::uint8_t[size_t(width) * size_t(picture.height)]);
    auto bandIndices = [&](int b) { return indices.get() + size_t(bands[size_t(b)].first) * size_t(width); };

    // First the screen's own colours, each band numbering its own; most
    // screens of an interface have no more than a GIF holds.
    std::vector<ColourSet> sets(bands.size());
    std::atomic<bool> tooMany{false};
    inParallel(bandCount, [&](int b) {
        ColourSet& set = sets[size_t(b)];
        std::uint8_t* out = bandIndices(b);
        Pixel last = kNoColour;
        int number = 0;
        for (int y = bands[size_t(b)].first; y < bands[size_t(b)].first + bands[size_t(b)].rows; ++y) {
            if (tooMany.load(std::memory_order_relaxed))
                return;
            const Pixel* row = picture.row(y);
            for (int x = 0; x < width; ++x) {
                const Pixel c = row[x] & kRgb;
                if (c != last) {
                    number = set.add(c);
                    if (number < 0) {
                        tooMany.store(true, std::memory_order_relaxed);
                        return;
                    }
                    last = c;
                }
                *out++ = std::uint8_t(number);
            }
        }
    });
    ColourSet all;
    std::vector<std::array<std::uint8_t, kMaxColours>> renumber(bands.size());
    for (int b = 0; b < bandCount && !tooMany; ++b) {
        for (int i = 0; i < sets[size_t(b)].size() && !tooMany; ++i) {
            const int number = all.add(sets[size_t(b)].colour(i));
            tooMany = number < 0;
            renumber[size_t(b)][size_t(i)] = std::uint8_t(number);
        }
    }

    std::vector<Pixel> colours;
    Palette palette;
    ColourSet exactColours;
    if (!tooMany) {
        for (int i = 0; i < all.size(); ++i)
            colours.push_back(all.colour(i));
    } else {
        std::vector<std::unique_ptr<Census>> censuses(bands.size());
        inParallel(bandCount, [&](int b) {
            censuses[size_t(b)] = std::make_unique<Census>();
            countBand(picture, bands[size_t(b)], *censuses[size_t(b)]);
        });
        for (int b = 1; b < bandCount; ++b)
            censuses[0]->add(*censuses[size_t(b)]);
        colours = fitPalette(*censuses[0]);
        palette.set(colours);
        for (Pixel c : colours)
            exactColours.add(c);
    }

    int tableBits = 1;
    while ((1 << tableBits) < int(colours.size()))
        ++tableBits;
    const int minCodeSize = std::max(2, tableBits);

    std::vector<CodeRun> runs(bands.size());
    inParallel(bandCount, [&](int b) {
        const Band band = bands[size_t(b)];
        std::uint8_t* out = bandIndices(b);
        const size_t count = size_t(band.rows) * size_t(width);
        if (tooMany) {
            ditherBand(picture, band, palette, exactColours, out);
        } else if (b > 0) {
            const auto& to = renumber[size_t(b)];
            for (size_t i = 0; i < count; ++i)
                out[i] = to[out[i]];
        }
        runs[size_t(b)] = compress(out, count, minCodeSize, b == 0, b == bandCount - 1);
    });
    return assemble(width, picture.height, colours, tableBits, minCodeSize, runs);
}

} // namespace

QByteArray encodeGif(const std::uint32_t* xrgb, int width, int height, qsizetype strideBytes, QString* error)
{
    if (!xrgb || width <= 0 || height <= 0) {
        *error = QStringLiteral("cannot encode GIF: the image is empty");
        return {};
    }
    if (width > kMaxSide || height > kMaxSide) {
        *error = QStringLiteral("cannot encode GIF: %1x%2 pixels is larger than a GIF holds (65535 on a side)")
                     .arg(width)
                     .arg(height);
        return {};
    }
    if (strideBytes < qsizetype(width) * 4 || strideBytes % 4 != 0) {
        *error = QStringLiteral("cannot encode GIF: rows of %1 bytes cannot hold %2 pixels").arg(strideBytes).arg(width);
        return {};
    }
    try {
        return encode({reinterpret_cast<const char*>(xrgb), width, height, strideBytes});
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("cannot encode GIF: out of memory");
        return {};
    }
}

} // namespace capturetool
