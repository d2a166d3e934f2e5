#include "survey/import/faces.h"

#include <cmath>

namespace survey::companion {

namespace {

// An angle difference brought within half a turn either side of 0.
long double within_half_turn(long double degrees) {
  degrees = std::fmod(degrees, 360.0L);
  if (degrees > 180) degrees -= 360;
  if (degrees < -180) degrees += 360;
  return degrees;
}

long double within_turn(long double degrees) {
  degrees = std::fmod(degrees, 360.0L);
  return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace

int face_of(const FieldObservation& observation) {
  if (observation.face != 0) return observation.face;
  return observation.zenith && *observation.zenith > 180 ? 2 : 1;
}

bool are_faces_of_one_sighting(const FieldObservation& one, const FieldObservation& two) {
  constexpr long double kLimit = 0.5;  // degrees
  const long double turned = static_cast<long double>(two.horizontal) - 180;
  if (std::fabs(within_half_turn(one.horizontal - turned)) > kLimit) return false;
  if (one.zenith && two.zenith &&
      std::fabs(static_cast<long double>(*one.zenith) + *two.zenith - 360) > kLimit)
    return false;
  return true;
}

FaceDifferences mean_faces(FieldObservation& one, const FieldObservation& two) {
  FaceDifferences differences;
  const long double turned = static_cast<long double>(two.horizontal) - 180;
  const long double difference = within_half_turn(one.horizontal - turned);
  differences.collimation = static_cast<double>(difference * 3600);
  one.horizontal = static_cast<double>(within_turn(one.horizontal - difference / 2));
  if (one.zenith && two.zenith) {
    const long double index = static_cast<long double>(*one.zenith) + *two.zenith - 360;
    differences.index = static_cast<double>(index * 3600);
    one.zenith = static_cast<double>(*one.zenith - index / 2);
  } else if (two.zenith) {
    one.zenith = 360 - *two.zenith;
  }
  if (one.slope && two.slope)
    one.slope = static_cast<double>((static_cast<long double>(*one.slope) + *two.slope) / 2);
  else if (two.slope)
    one.slope = two.slope;
  if (!one.target_height) one.target_height = two.target_height;
  if (one.code.empty()) one.code = two.code;
  one.face = 1;
  return differences;
}

void turn_to_face_one(FieldObservation& two) {
  two.horizontal = static_cast<double>(within_turn(static_cast<long double>(two.horizontal) - 180));
  if (two.zenith) two.zenith = 360 - *two.zenith;
  two.face = 1;
}

}  // namespace survey::companion
