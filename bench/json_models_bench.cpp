// Writing and reading a catalogue page of 10,000 items through the JSON model
// contract: models to {"recordCount", "data"} text, and that text back to models.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "json_text.h"
#include "lib_json.h"
#include "model_base_object.h"

namespace orv {
namespace {

// Sizes the catalogue and also scales the items-per-second figures, so the loops and the reported
// rates stay in step when it changes.
constexpr int kItems = 10000;

class TBenchImage : public TOrvModelBaseObject {
 public:
  std::int32_t Sequence = 0;
  std::string Url;
  bool Main = false;
  ORV_MODEL(TBenchImage, TOrvModelBaseObject, Sequence, Url, Main)
};

// About the size of a catalogue item of the REST API.
class TBenchItem : public TOrvBaseObjectIntegration {
 public:
  std::int32_t Code = 0;
  std::string Reference;
  std::string Description;
  std::string Barcode;
  std::string Unit;
  std::string Brand;
  std::string Group;
  std::string Ncm;
  double Price = 0;
  double PromotionalPrice = 0;
  double Stock = 0;
  double GrossWeight = 0;
  double NetWeight = 0;
  std::int32_t Grid = 0;
  bool Active = false;
  bool Promotion = false;
  JsonDateTime Created;
  JsonDateTime Updated;
  std::string Notes;  // mostly empty
  std::vector<std::unique_ptr<TBenchImage>> Images;
  TOrvArrayOfString Tags;
  ORV_MODEL(TBenchItem, TOrvBaseObjectIntegration, Code, Reference, Description, Barcode, Unit, Brand, Group, Ncm,
            Price, PromotionalPrice, Stock, GrossWeight, NetWeight, Grid, Active, Promotion, Created, Updated, Notes,
            Images, Tags)
};

// Values vary with the index so that the items are not all alike, yet each run builds the same
// page. For i = 61: IntegrationID 900061, description ending in 1, Price 129.9 + 5 = 134.9, Stock
// 9, Created on 6 May. Promotion and Notes keep their defaults.
std::vector<std::unique_ptr<TBenchItem>> MakeCatalogue() {
  std::vector<std::unique_ptr<TBenchItem>> items;
  for (int i = 0; i < kItems; ++i) {
    auto m = std::make_unique<TBenchItem>();
    m->IntegrationID = std::to_string(900000 + i);
    m->Code = i;
    m->Reference = "REF-" + std::to_string(i);
    // The literal is split after the escape because a hex escape takes every hex digit that
    // follows: joined, the "a" would be read as part of it. The group below is split for the same
    // reason.
    m->Description = "Cal\xC3\xA7" "a jeans masculina slim n\xC2\xBA " + std::to_string(i % 60);
    m->Barcode = "789" + std::to_string(1000000000 + i);
    m->Unit = "UN";
    m->Brand = "Orvane";
    m->Group = "Vestu\xC3\xA1rio/Cal\xC3\xA7" "as";
    m->Ncm = "62034200";
    m->Price = 129.9 + i % 7;
    m->PromotionalPrice = 99.9;
    m->Stock = i % 13;
    m->GrossWeight = 0.65;
    m->NetWeight = 0.6;
    m->Grid = 3;
    m->Active = true;
    // The day runs from 1 to 28, so it exists in any month.
    m->Created = EncodeDateTime(2024, 5, 1 + i % 28, 8, 30, 0, 0);
    m->Updated = EncodeDateTime(2025, 1, 31, 10, 20, 30, 400);
    for (int k = 0; k < 2; ++k) {
      auto image = std::make_unique<TBenchImage>();
      image->Sequence = k + 1;
      image->Url = "https://cdn.example.com/img/" + std::to_string(i) + "-" + std::to_string(k) + ".jpg";
      image->Main = k == 0;
      m->Images.push_back(std::move(image));
    }
    m->Tags = {"jeans", "masculino"};
    items.push_back(std::move(m));
  }
  return items;
}

// Builds the whole JSON tree first, then turns it into text in one go. The count is read from
// items, not data, because data is moved from within the same call and the order in which
// arguments are evaluated is not fixed.
std::string WriteCatalogue(std::vector<std::unique_ptr<TBenchItem>>& items) {
  json::Array data;
  data.reserve(items.size());
  for (auto& m : items) data.push_back(json::Value(m->ToJsonObject()));
  return json::Write(TOrvLibJSON::ToList(static_cast<std::int64_t>(items.size()), std::move(data)));
}

// The catalogue in Brasília time, and its JSON text.
struct CataloguePage {
  // The zone is set before any date is made or written, so local-time conversions see it. It
  // applies to the whole process and stays set after the page is gone.
  CataloguePage() {
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    items = MakeCatalogue();
    text = WriteCatalogue(items);
  }
  std::vector<std::unique_ptr<TBenchItem>> items;
  std::string text;
};

// The page is built before the loop and so is not timed; each iteration covers building the tree,
// writing it and freeing both. The same items are written each time, so the last size stands for
// every iteration in the byte rate.
void BM_SerialiseCatalogue(benchmark::State& state) {
  CataloguePage page;
  auto& items = page.items;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = WriteCatalogue(items);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SerialiseCatalogue)->Unit(benchmark::kMillisecond);

// Parsing alone, with the freeing of the tree inside the timed loop. Set against
// BM_ParseCatalogueToModels, it shows what filling the models adds.
void BM_ParseCatalogueText(benchmark::State& state) {
  const CataloguePage page;
  const std::string& text = page.text;
  for (auto _ : state) {
    json::Value v = json::Parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseCatalogueText)->Unit(benchmark::kMillisecond);

void BM_ParseCatalogueToModels(benchmark::State& state) {
  const CataloguePage page;
  const std::string& text = page.text;
  for (auto _ : state) {
    const json::Value v = json::Parse(text);
    std::vector<std::unique_ptr<TBenchItem>> models;
    models.reserve(kItems);
    // The elements are references into v, which therefore has to outlive this loop. The lookup
    // relies on the "data" array that WriteCatalogue put in the text.
    for (const json::Value& e : v.AsObject().Find("data")->AsArray()) {
      auto m = std::make_unique<TBenchItem>();
      m->FromJsonObject(e.AsObject());
      models.push_back(std::move(m));
    }
    benchmark::DoNotOptimize(models);
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseCatalogueToModels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
