// Calls FindProxyForURL for every entry of URLS, ROUNDS times over (ROUNDS is
// defined before this file runs), and prints each answer of the first round:
// the two engines must print the same.
var answers = [];
for (var round = 0; round < ROUNDS; round++) {
  for (var k = 0; k < URLS.length; k++) {
    var answer = FindProxyForURL(URLS[k][0], URLS[k][1]);
    if (round == 0) answers.push(answer);
  }
}
for (var k = 0; k < answers.length; k++) print(answers[k]);
