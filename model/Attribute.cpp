/*
 * Stores each descriptor's texts and type tag, and each subclass constructor appends `this` to its
 * own kind's list in the registry it is given. A descriptor is therefore listed from the moment it
 * is built. The destructors are all defaulted and take no entry out of the registry.
 */
#include "model/Attribute.h"

Attribute::Attribute(int32_t type, const std::string& key, const std::string& displayName, const std::string& unit,
                     const QColor& color)
    : type_(type), key_(key), displayName_(displayName), unit_(unit), color_(color) {}

Attribute::~Attribute() = default;

IntegerAttribute::IntegerAttribute(Attributes& registry, const std::string& key, const std::string& displayName,
                                   const std::string& unit, const QColor& color)
    : Attribute(TYPE_INTEGER, key, displayName, unit, color) {
  // Only the address is stored, so the registry reflects the order in which descriptors were
  // constructed.
  registry.integerAttributes_.push_back(this);
}
IntegerAttribute::~IntegerAttribute() = default;

Int64Attribute::Int64Attribute(Attributes& registry, const std::string& key, const std::string& displayName,
                               const std::string& unit, const QColor& color)
    : Attribute(TYPE_INTEGER, key, displayName, unit, color) {
  // Because this kind carries TYPE_INTEGER like IntegerAttribute, the type tag cannot tell the two
  // apart; only the registry list it joins can.
  registry.int64Attributes_.push_back(this);
}
Int64Attribute::~Int64Attribute() = default;

DoubleAttribute::DoubleAttribute(Attributes& registry, const std::string& key, const std::string& displayName,
                                 const std::string& unit, const QColor& color)
    : Attribute(TYPE_DOUBLE, key, displayName, unit, color) {
  registry.doubleAttributes_.push_back(this);
}
DoubleAttribute::~DoubleAttribute() = default;

TimestampAttribute::TimestampAttribute(Attributes& registry, const std::string& key, const std::string& displayName,
                                       const std::string& unit, const QColor& color)
    : Attribute(TYPE_TIMESTAMP, key, displayName, unit, color) {
  registry.timestampAttributes_.push_back(this);
}
TimestampAttribute::~TimestampAttribute() = default;
