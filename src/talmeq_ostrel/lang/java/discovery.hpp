#pragma once
// What Java's frameworks call without the program naming it: the JavaBean getters Jackson reads
// by name when a REST handler returns an entity.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::java {

// Whether a framework finds and runs `candidate`: a JavaBean getter (`getCity()`, `isActive()`,
// no parameters) of a type its file marks as persisted or serialized (`@Entity`, `@Embeddable`,
// `@MappedSuperclass`, `@Document`, or Jackson's annotations): such types are what REST handlers
// return and take, and Jackson reads each getter by its name (`getNrOfSpecialties` becomes the
// JSON member `nrOfSpecialties`).
bool discovered(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::java
