// A module that keeps state of its own outside the machine record, as a careless change
// might: a global, and one that hides in an anonymous namespace.
int PlantedCounter;

namespace {
int PlantedHidden;
}  // namespace

int planted_count() { return ++PlantedCounter + ++PlantedHidden; }
