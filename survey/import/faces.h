// Two faces of one sighting made one: the face-two reading turned to face
// one (horizontal less half a turn, zenith angle from the full turn) and
// meaned with the face-one reading. The differences between the faces
// are what the pair tells of the instrument: the collimation difference
// (face one's horizontal reading less face two's, turned) and the index
// difference (the two zenith angles' sum less a full turn), in seconds.
#pragma once

#include "survey/import/model.h"

namespace survey::companion {

struct FaceDifferences {
  double collimation = 0;  // seconds
  double index = 0;        // seconds; 0 without both zenith angles
};

// The face of a reading: as the file says, else face two for a zenith
// angle beyond half a turn.
int face_of(const FieldObservation& observation);

// Whether a face-two reading is the other face of a face-one reading of the
// same name: within half a degree of it in both angles (a name used again
// for another target is no pair).
bool are_faces_of_one_sighting(const FieldObservation& one, const FieldObservation& two);

// `one` becomes the mean of itself and `two`; the differences are returned.
FaceDifferences mean_faces(FieldObservation& one, const FieldObservation& two);

// `two` read as face one, for a reading that has no partner.
void turn_to_face_one(FieldObservation& two);

}  // namespace survey::companion
